// What the preview does between its frames: watch the folder, read it on a thread of its
// own when it has changed, and swap the figure read into the scene on the frame thread,
// which stays the only one that calls GL. Desktop systems only (it reads on a thread).
#pragma once

#include <string>

#include "tools/check/asset_check.h"
#include "tools/preview/background_read.h"
#include "tools/preview/folder_watch.h"

struct PreviewLoop {
    std::string folder;
    FolderWatch watch;
    BackgroundRead reading;
    bool readDue; // a change was told that no read started since has seen
};

enum class PreviewNews {
    None,
    Loaded,     // a read was swapped in: the next frame draws its figure
    FolderGone, // the folder is gone: the figure shown stays
};

// Watches folder from now on; the figure shown is the caller's (read at start-up).
void StartPreviewLoop(PreviewLoop& loop, const std::string& folder, double now);

// Once a frame, after the frame: takes a finished read and swaps it in, and starts a read
// when a change has been told and none is in progress. Waits at most 30 ms for a read it
// has just started, so that a small figure is drawn in the next frame; never longer. For
// Loaded and FolderGone, result is scene-check's result on the folder.
PreviewNews StepPreviewLoop(PreviewLoop& loop, double now, CheckResult& result);

// For a preview that is ending: a read in progress is abandoned (see
// AbandonBackgroundRead) and the watch given back.
void EndPreviewLoop(PreviewLoop& loop, double waitSeconds);
