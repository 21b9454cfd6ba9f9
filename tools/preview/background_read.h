// A folder read and checked on a thread of its own, so that the frames go on while a
// large or slow file is read; the figure it read is swapped in by the thread that draws.
// Desktop systems only: the browser build reads between two frames.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "tools/preview/checked_reload.h"

struct BackgroundRead {
    std::thread thread;
    std::atomic<bool> done{false}; // set by the reading thread once checked is whole
    bool busy = false;             // a read was started and not yet taken
    std::string folder;
    CheckedFolder checked; // the reading thread's alone until done
};

// Starts reading folder; there must be no read in progress.
void StartBackgroundRead(BackgroundRead& reading, const std::string& folder);

// When the read is over: its outcome moved into checked, and true. Never waits.
bool TakeBackgroundRead(BackgroundRead& reading, CheckedFolder& checked);

// Waits up to waitSeconds for a read in progress to be over; true when it is.
bool AwaitBackgroundRead(BackgroundRead& reading, double waitSeconds);

// Ends a read in progress for a program that is ending: every file read from here on
// fails at once, so the reading thread stops at its next chunk, and it is waited for up
// to waitSeconds. A thread still held up in the system after that (a file system that
// does not answer) is left to end with the process. True when no thread is left.
bool AbandonBackgroundRead(BackgroundRead& reading, double waitSeconds);
