// Loading the figure's six files again while the scene runs, for the preview and the web
// page: the program itself loads them once at start-up and never gives them back.
#pragma once

#include <string>

// Loads the three pictures and the three meshes of folder through the program's own
// loaders, in start-up's order (textures, body, hair, face), then scales the meshes.
// The mesh slots must be empty, as they are at start-up or after FreeFigure.
void LoadFigure(const std::string& folder);

// Gives back what the last load took: the three slots' arrays and the three textures.
// Afterwards every slot is empty and every texture name 0, as before start-up's loads.
void FreeFigure();

// FreeFigure, LoadFigure(folder), then RestartScene: the figure from folder, afresh.
// (scene-check's CheckAssets reads meshes through the same slots and leaves them empty:
// the tools' ReloadFigureChecked runs it between FreeFigure and LoadFigure.)
void ReloadFigure(const std::string& folder);

// The next frame starts the scene afresh: clocks, camera, phases and a new crowd, with
// the animation running (not frozen).
void RestartScene();
