// A folder's events on Linux, through inotify: one descriptor that never blocks, with
// one watch on the folder itself (not on its files, so that a file renamed over another
// is seen whatever was there before).
#include "platform/folder_events.h"

#include <cerrno>
#include <cstddef>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What the folder's watch asks for: every way a name in it can come to hold other
// bytes or another mode, and the folder itself going away.
constexpr std::uint32_t WATCHED = IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                  IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;

FolderEventKind KindOfMask(std::uint32_t mask) {
    if (mask & IN_MOVED_TO) {
        return FolderEventKind::Landed;
    }
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
        return FolderEventKind::Written;
    }
    return FolderEventKind::Changed;
}

} // namespace

bool OpenFolderEvents(FolderEvents& events, const std::string& folder) {
    events = FolderEvents{};
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const int watch = inotify_add_watch(descriptor, folder.c_str(), WATCHED);
    if (watch < 0) {
        close(descriptor);
        return false;
    }
    events.handle = descriptor;
    events.watch = watch;
    return true;
}

bool TakeFolderEvents(FolderEvents& events, std::vector<FolderEvent>& taken) {
    if (events.handle < 0) {
        return true;
    }
    bool whole = true;
    // Room for many events at once; aligned as the records inside it are.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(static_cast<int>(events.handle), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // EAGAIN: nothing more has come. Any other failure loses word.
            return whole && (got == 0 || errno == EAGAIN || errno == EWOULDBLOCK);
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask &
                (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                whole = false;
                continue;
            }
            if (event->len == 0) {
                continue;
            }
            // The name is padded with NULs to the record's length.
            taken.push_back(FolderEvent{KindOfMask(event->mask), std::string(event->name)});
        }
    }
}

void CloseFolderEvents(FolderEvents& events) {
    if (events.handle >= 0) {
        close(static_cast<int>(events.handle));
    }
    events = FolderEvents{};
}
