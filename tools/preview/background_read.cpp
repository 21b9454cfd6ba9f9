// The preview's reading thread: one read at a time, handed back through a flag that the
// frame thread asks once a frame.
#include "tools/preview/background_read.h"

#include <chrono>
#include <utility>

#include "formats/file_read.h"

namespace {

void ReadOnItsThread(BackgroundRead* reading) {
    ReadFolderChecked(reading->folder, reading->checked);
    reading->done.store(true, std::memory_order_release);
}

} // namespace

void StartBackgroundRead(BackgroundRead& reading, const std::string& folder) {
    reading.folder = folder;
    reading.checked = CheckedFolder{};
    reading.done.store(false);
    reading.busy = true;
    reading.thread = std::thread(ReadOnItsThread, &reading);
}

bool TakeBackgroundRead(BackgroundRead& reading, CheckedFolder& checked) {
    if (!reading.busy || !reading.done.load(std::memory_order_acquire)) {
        return false;
    }
    reading.thread.join();
    reading.busy = false;
    checked = std::move(reading.checked);
    reading.checked = CheckedFolder{};
    return true;
}

bool AwaitBackgroundRead(BackgroundRead& reading, double waitSeconds) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    while (reading.busy && !reading.done.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return !reading.busy || reading.done.load(std::memory_order_acquire);
}

bool AbandonBackgroundRead(BackgroundRead& reading, double waitSeconds) {
    if (!reading.busy) {
        return true;
    }
    AbandonFileReads();
    if (AwaitBackgroundRead(reading, waitSeconds)) {
        reading.thread.join();
        FreeFigureRead(reading.checked.read);
        reading.busy = false;
        return true;
    }
    // Not joined: the process ends around it.
    reading.thread.detach();
    return false;
}
