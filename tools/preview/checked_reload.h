// The figure loaded again with scene-check's result on it, as the preview and the web
// page reload a figure maker's folder.
#pragma once

#include <string>

#include "tools/check/asset_check.h"

// FreeFigure, scene-check's check of folder (it reads the meshes through the emptied
// slots and leaves them empty), LoadFigure(folder), then RestartScene.
CheckResult ReloadFigureChecked(const std::string& folder);
