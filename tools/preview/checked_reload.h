// A figure maker's folder swapped into the running scene with scene-check's result on
// it: the one way the preview and the web page load a figure.
#pragma once

#include <string>

#include "tools/check/asset_check.h"

// A folder read and checked, not yet shown.
struct CheckedFolder {
    CheckResult result;
    FigureRead read;  // what the check read, for the swap
    bool folderThere; // the folder stood there once the read was over
};

// scene-check's check of folder, keeping the figure it read. Touches neither GL nor the
// tables of the running scene, so it may run on a thread of its own. Each file is parsed
// once, by the check.
void ReadFolderChecked(const std::string& folder, CheckedFolder& checked);

// The figure read swapped into the running scene (the scene goes on: crowd, camera,
// phases, freeze and clocks stay), on the thread that calls GL; while the folder itself
// was not there, the figure shown stays. What the read held is given back either way.
void SwapInChecked(CheckedFolder& checked);

// The two at once: the check of folder, then its figure swapped in.
CheckResult ReloadFigureChecked(const std::string& folder);
