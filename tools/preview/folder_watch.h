// Watching the six asset files of a folder for changes, by looking at their sizes and
// modification times a few times a second: plain, and the same on every system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "mesh/figure_parts.h"

// One file as the last look found it.
struct WatchedFile {
    bool present;
    std::uintmax_t size;
    std::filesystem::file_time_type modified;
};

struct FolderWatch {
    std::string folder;
    WatchedFile files[FIGURE_FILE_COUNT]; // as FIGURE_FILES
    double lastLook;                      // clock reading of the last look
    double lastChange;  // clock reading of the look that last found a file changed
    bool changePending; // a change was found and has not yet settled
};

// Seconds between looks, and how long a change must rest before it counts: a file that
// is still being written keeps changing.
constexpr double LOOK_PERIOD = 0.1, SETTLE_TIME = 0.2;

// Takes the files as they are now; changes from here on are what the watch reports.
void StartWatch(FolderWatch& watch, const std::string& folder, double now);

// Looks at the files when LOOK_PERIOD has passed since the last look. True once for each
// run of changes, at the first call after no file has changed for SETTLE_TIME.
bool ChangeSettled(FolderWatch& watch, double now);
