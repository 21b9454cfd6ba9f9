// Watching the six asset files by size and modification time. A file that appears,
// disappears, grows, shrinks or is written again counts as changed.
#include "tools/preview/folder_watch.h"

#include <system_error>

namespace {

WatchedFile LookAt(const std::filesystem::path& path) {
    std::error_code error;
    WatchedFile file{false, 0, {}};
    file.size = std::filesystem::file_size(path, error);
    if (error) {
        return WatchedFile{false, 0, {}};
    }
    file.modified = std::filesystem::last_write_time(path, error);
    file.present = !error;
    return file;
}

// The folder's name is UTF-8 on every system; a path made from a plain string would take
// it in the system's code page on Windows.
std::filesystem::path Utf8Path(const std::string& folder) {
    return std::filesystem::path(std::u8string(folder.begin(), folder.end()));
}

bool Same(const WatchedFile& a, const WatchedFile& b) {
    return a.present == b.present && a.size == b.size && a.modified == b.modified;
}

bool FolderThere(const FolderWatch& watch) {
    std::error_code error;
    return std::filesystem::is_directory(watch.folder, error);
}

void NoteChange(FolderWatch& watch, double now) {
    if (!watch.changePending) {
        watch.firstChange = now;
    }
    watch.lastChange = now;
    watch.changePending = true;
}

} // namespace

void StartWatch(FolderWatch& watch, const std::string& folder, double now) {
    std::error_code error;
    watch.folder = std::filesystem::absolute(Utf8Path(folder), error);
    if (error) {
        watch.folder = Utf8Path(folder);
    }
    watch.folderPresent = FolderThere(watch);
    for (int i = 0; i < FIGURE_FILE_COUNT; i++) {
        watch.files[i] = LookAt(watch.folder / FIGURE_FILES[i]);
    }
    watch.lastLook = now;
    watch.lastChange = now;
    watch.firstChange = now;
    watch.changePending = false;
}

WatchEvent WatchFolder(FolderWatch& watch, double now) {
    if (now - watch.lastLook >= LOOK_PERIOD) {
        watch.lastLook = now;
        const bool there = FolderThere(watch);
        if (!there) {
            // What was pending belonged to the folder that went: nothing is loaded until
            // it is back, and then all six are looked at afresh.
            watch.changePending = false;
            if (watch.folderPresent) {
                watch.folderPresent = false;
                return WatchEvent::FolderGone;
            }
            return WatchEvent::None;
        }
        if (!watch.folderPresent) {
            watch.folderPresent = true;
            NoteChange(watch, now);
        }
        for (int i = 0; i < FIGURE_FILE_COUNT; i++) {
            const WatchedFile file = LookAt(watch.folder / FIGURE_FILES[i]);
            if (!Same(file, watch.files[i])) {
                watch.files[i] = file;
                NoteChange(watch, now);
            }
        }
    }
    if (watch.changePending &&
        (now - watch.lastChange >= SETTLE_TIME || now - watch.firstChange >= MAX_WAIT)) {
        watch.changePending = false;
        return WatchEvent::Settled;
    }
    return WatchEvent::None;
}
