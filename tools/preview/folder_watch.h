// Watching the six asset files of a folder for changes: the system's word of what
// happens in the folder where it gives one (a file renamed into place is taken as soon
// as it lands), and a look at their sizes, modification times and modes twenty times a
// second on every system, which alone serves where the system says nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/figure_parts.h"
#include "platform/folder_events.h"

// One file as the last look found it.
struct WatchedFile {
    bool present;
    std::uintmax_t size;
    std::filesystem::file_time_type modified;
    std::filesystem::perms mode; // a file made unreadable reads differently
};

struct FolderWatch {
    // Made absolute at the start, so that "." renamed away counts as gone.
    std::filesystem::path folder;
    bool folderPresent;                   // the folder stood there at the last look
    WatchedFile files[FIGURE_FILE_COUNT]; // as FIGURE_FILES
    double lastLook;                      // clock reading of the last look
    double lastChange;              // clock reading of the look that last found a file changed
    double firstChange;             // of the look that found the first change not yet told
    bool changePending;             // a change was found and has not yet been told
    bool landed;                    // one of the pending changes is a whole file renamed into place
    FolderEvents events;            // the system's word of the folder, when it gives one
    std::vector<FolderEvent> taken; // room for the events of one call
};

// Seconds between looks (seven stats each, a few microseconds: often enough that a save
// shows within 0.5 s where the system gives no word), and how long a change must rest
// before it counts: a file that is still being written keeps changing. A file renamed
// into place is whole when it lands and needs no rest. Changes that never rest (a file
// saved many times a second) are told once they have waited MAX_WAIT, so that a figure
// maker who keeps saving still sees the figure follow at least once a second.
constexpr double LOOK_PERIOD = 0.05, SETTLE_TIME = 0.2, MAX_WAIT = 0.9;

enum class WatchEvent {
    None,
    Settled,    // the files changed and have rested (or waited MAX_WAIT, or one landed
                // whole): load them again
    FolderGone, // the folder itself was deleted or renamed; told once, until it is back
};

// Takes the files as they are now; changes from here on are what the watch reports.
void StartWatch(FolderWatch& watch, const std::string& folder, double now);

// Looks at the folder when LOOK_PERIOD has passed since the last look, and at once when
// the system tells of one of the six files. Settled once for each run of changes: at the
// look that finds a file renamed into place, else at the first call after no file has
// changed for SETTLE_TIME, or MAX_WAIT after the look that found the run's first change.
// FolderGone at the look that finds the folder gone; a folder that is back counts as a
// change.
WatchEvent WatchFolder(FolderWatch& watch, double now);

// Gives back what the watch holds of the system.
void StopWatch(FolderWatch& watch);
