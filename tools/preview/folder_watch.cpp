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

bool Same(const WatchedFile& a, const WatchedFile& b) {
    return a.present == b.present && a.size == b.size && a.modified == b.modified;
}

} // namespace

void StartWatch(FolderWatch& watch, const std::string& folder, double now) {
    watch.folder = folder;
    for (int i = 0; i < FIGURE_FILE_COUNT; i++) {
        watch.files[i] = LookAt(std::filesystem::path(folder) / FIGURE_FILES[i]);
    }
    watch.lastLook = now;
    watch.lastChange = now;
    watch.changePending = false;
}

bool ChangeSettled(FolderWatch& watch, double now) {
    if (now - watch.lastLook >= LOOK_PERIOD) {
        watch.lastLook = now;
        for (int i = 0; i < FIGURE_FILE_COUNT; i++) {
            const WatchedFile file = LookAt(std::filesystem::path(watch.folder) / FIGURE_FILES[i]);
            if (!Same(file, watch.files[i])) {
                watch.files[i] = file;
                watch.lastChange = now;
                watch.changePending = true;
            }
        }
    }
    if (watch.changePending && now - watch.lastChange >= SETTLE_TIME) {
        watch.changePending = false;
        return true;
    }
    return false;
}
