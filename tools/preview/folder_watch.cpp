// Watching the six asset files by size, modification time and mode, looked at when the
// system tells of them and twenty times a second besides. A file that appears,
// disappears, grows, shrinks, is written again or changes its permissions counts as
// changed.
#include "tools/preview/folder_watch.h"

#include <system_error>

namespace {

WatchedFile LookAt(const std::filesystem::path& path) {
    std::error_code error;
    WatchedFile file{false, 0, {}, std::filesystem::perms::unknown};
    file.size = std::filesystem::file_size(path, error);
    if (error) {
        return WatchedFile{false, 0, {}, std::filesystem::perms::unknown};
    }
    file.modified = std::filesystem::last_write_time(path, error);
    file.present = !error;
    file.mode = std::filesystem::status(path, error).permissions();
    return file;
}

// The folder's name is UTF-8 on every system; a path made from a plain string would take
// it in the system's code page on Windows.
std::filesystem::path Utf8Path(const std::string& folder) {
    return std::filesystem::path(std::u8string(folder.begin(), folder.end()));
}

std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

bool Same(const WatchedFile& a, const WatchedFile& b) {
    return a.present == b.present && a.size == b.size && a.modified == b.modified &&
           a.mode == b.mode;
}

bool FolderThere(const FolderWatch& watch) {
    std::error_code error;
    return std::filesystem::is_directory(watch.folder, error);
}

bool IsFigureFile(const std::string& name) {
    for (const char* file : FIGURE_FILES) {
        if (name == file) {
            return true;
        }
    }
    return false;
}

void NoteChange(FolderWatch& watch, double now) {
    if (!watch.changePending) {
        watch.firstChange = now;
    }
    watch.lastChange = now;
    watch.changePending = true;
}

// The system's word anew, for the folder that stands at the name now.
void ReopenEvents(FolderWatch& watch) {
    CloseFolderEvents(watch.events);
    OpenFolderEvents(watch.events, Utf8Name(watch.folder));
}

// What the system told since the last call.
struct Told {
    bool figureFile; // of one of the six files: a look is due now
    bool landed;     // one of them landed whole
    bool lost;       // word was lost: a look is due, and the word is to be had anew
};

Told TakeEvents(FolderWatch& watch) {
    watch.taken.clear();
    Told told{false, false, !TakeFolderEvents(watch.events, watch.taken)};
    for (const FolderEvent& event : watch.taken) {
        if (IsFigureFile(event.name)) {
            told.figureFile = true;
            told.landed = told.landed || event.kind == FolderEventKind::Landed;
        }
    }
    return told;
}

} // namespace

void StartWatch(FolderWatch& watch, const std::string& folder, double now) {
    std::error_code error;
    watch.folder = std::filesystem::absolute(Utf8Path(folder), error);
    if (error) {
        watch.folder = Utf8Path(folder);
    }
    // Word first, then the look: a change between the two is told, not lost.
    CloseFolderEvents(watch.events);
    OpenFolderEvents(watch.events, Utf8Name(watch.folder));
    watch.folderPresent = FolderThere(watch);
    for (int i = 0; i < FIGURE_FILE_COUNT; i++) {
        watch.files[i] = LookAt(watch.folder / FIGURE_FILES[i]);
    }
    watch.lastLook = now;
    watch.lastChange = now;
    watch.firstChange = now;
    watch.changePending = false;
    watch.landed = false;
}

WatchEvent WatchFolder(FolderWatch& watch, double now) {
    const Told told = TakeEvents(watch);
    if (told.figureFile || told.lost || now - watch.lastLook >= LOOK_PERIOD) {
        watch.lastLook = now;
        const bool there = FolderThere(watch);
        if (!there) {
            // What was pending belonged to the folder that went: nothing is loaded until
            // it is back, and then all six are looked at afresh.
            watch.changePending = false;
            watch.landed = false;
            if (watch.folderPresent) {
                watch.folderPresent = false;
                CloseFolderEvents(watch.events);
                return WatchEvent::FolderGone;
            }
            return WatchEvent::None;
        }
        if (!watch.folderPresent) {
            watch.folderPresent = true;
            ReopenEvents(watch);
            NoteChange(watch, now);
        } else if (told.lost) {
            // Word was lost, or the folder's watch ended (the folder was renamed and
            // another stands at its name): watch what stands there now.
            ReopenEvents(watch);
        }
        for (int i = 0; i < FIGURE_FILE_COUNT; i++) {
            const WatchedFile file = LookAt(watch.folder / FIGURE_FILES[i]);
            if (!Same(file, watch.files[i])) {
                watch.files[i] = file;
                NoteChange(watch, now);
            }
        }
        // Landed even when size, time and mode came out the same: other bytes may stand
        // there now.
        if (told.landed) {
            NoteChange(watch, now);
            watch.landed = true;
        }
    }
    if (watch.changePending && (watch.landed || now - watch.lastChange >= SETTLE_TIME ||
                                now - watch.firstChange >= MAX_WAIT)) {
        watch.changePending = false;
        watch.landed = false;
        return WatchEvent::Settled;
    }
    return WatchEvent::None;
}

void StopWatch(FolderWatch& watch) {
    CloseFolderEvents(watch.events);
}
