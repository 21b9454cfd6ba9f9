// Putting another figure into the running scene, for the preview and the web page: the
// program itself loads its figure once at start-up and never gives it back.
#pragma once

#include "formats/image.h"
#include "mesh/mesh_table.h"

// Gives back what the figure shown holds: the three slots' arrays and the three textures.
// Afterwards every slot is empty and every texture name 0, as before start-up's loads.
void FreeFigure();

// Swaps a figure read elsewhere (by the checker) into the running scene, in start-up's
// order: the textures made from pictures, each the shared buffer's corner as it stood
// once that slot's picture was read; the meshes moved into their slots (meshes is left
// empty), then scaled as start-up scales them. The loop and the crowd are not touched:
// the next frame draws the new figure where the old one stood.
void SwapInFigure(MeshSlot (&meshes)[4], ImageBuffer* const (&pictures)[4]);

// The next frame starts the scene afresh: clocks, camera, phases and a new crowd, with
// the animation running (not frozen).
void RestartScene();
