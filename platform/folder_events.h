// Word from the system of what happens to the files of one folder, as it happens:
// inotify on Linux (folder_events_linux.cpp), ReadDirectoryChangesW on Windows
// (folder_events_windows.cpp); a system without such word (the browser) has none
// (folder_events_none.cpp), and its watchers look for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What happened to a name in the folder.
enum class FolderEventKind {
    Landed,  // another file was renamed onto the name (or moved in): whole, as it stands
    Written, // the file was written to (or a writer of it closed it): it may go on
    Changed, // made, removed, renamed away, or its permissions or times set
};

struct FolderEvent {
    FolderEventKind kind;
    std::string name; // the file name in the folder, UTF-8
};

// The system's handle on one folder's events. Open only when handle is not -1.
struct FolderEvents {
    std::intptr_t handle = -1;
    std::intptr_t watch = -1; // the folder's watch within the handle (Linux)
    void* pending = nullptr;  // a read the system is filling in (Windows)
};

// Starts taking word of the folder (UTF-8); false where the system gives none or the
// folder cannot be watched, and events stays closed.
bool OpenFolderEvents(FolderEvents& events, const std::string& folder);

// Appends what has happened since the last call, oldest first, without waiting. False
// when word was lost (too much came at once, or the folder went away): whatever was
// asked of the folder's files must be asked again.
bool TakeFolderEvents(FolderEvents& events, std::vector<FolderEvent>& taken);

// Stops taking word; nothing happens if it never opened.
void CloseFolderEvents(FolderEvents& events);
