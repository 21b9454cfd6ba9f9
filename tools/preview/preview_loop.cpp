// The preview's step between frames. A change told while a read is under way starts
// another read once that one is swapped in, so the last change is always read whole.
#include "tools/preview/preview_loop.h"

namespace {

// How long a step waits for a read it has just started. The default figure reads in
// 3 ms, but the thread's start and the read take tens of ms of wall time on a busy
// machine; well within the 100 ms that the frames may ever stand still.
constexpr double QUICK_READ = 0.03;

} // namespace

void StartPreviewLoop(PreviewLoop& loop, const std::string& folder, double now) {
    loop.folder = folder;
    loop.readDue = false;
    StartWatch(loop.watch, folder, now);
}

PreviewNews StepPreviewLoop(PreviewLoop& loop, double now, CheckResult& result) {
    PreviewNews news = PreviewNews::None;
    switch (WatchFolder(loop.watch, now)) {
    case WatchEvent::Settled:
        loop.readDue = true;
        break;
    case WatchEvent::FolderGone:
        // Nothing is read of a folder that is not there: this check only says why.
        loop.readDue = false;
        result = CheckAssets(loop.folder, ReadAssetFolder(loop.folder));
        news = PreviewNews::FolderGone;
        break;
    case WatchEvent::None:
        break;
    }
    if (loop.readDue && !loop.reading.busy) {
        loop.readDue = false;
        StartBackgroundRead(loop.reading, loop.folder);
        // The default figure reads in a few milliseconds: waited for, it is drawn in the
        // next frame instead of the one after.
        AwaitBackgroundRead(loop.reading, QUICK_READ);
    }
    CheckedFolder checked{};
    if (news == PreviewNews::None && TakeBackgroundRead(loop.reading, checked)) {
        if (checked.folderThere) {
            SwapInChecked(checked);
            result = std::move(checked.result);
            news = PreviewNews::Loaded;
        } else {
            // The folder went while it was read: the watch tells of that, once.
            FreeFigureRead(checked.read);
        }
    }
    if (loop.readDue && !loop.reading.busy) {
        loop.readDue = false;
        StartBackgroundRead(loop.reading, loop.folder);
    }
    return news;
}

void EndPreviewLoop(PreviewLoop& loop, double waitSeconds) {
    AbandonBackgroundRead(loop.reading, waitSeconds);
    StopWatch(loop.watch);
}
