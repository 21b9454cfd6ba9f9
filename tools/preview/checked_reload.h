// A figure maker's folder swapped into the running scene with scene-check's result on
// it: the one way the preview and the web page load a figure.
#pragma once

#include <string>

#include "tools/check/asset_check.h"

// scene-check's check of folder, then the figure it read swapped into the running scene
// (the scene goes on: crowd, camera, phases, freeze and clocks stay). Each file is parsed
// once, by the check. While the folder itself is not there, the figure shown stays.
CheckResult ReloadFigureChecked(const std::string& folder);
