// A system that gives no word of a folder's files: whoever watches looks for itself.
#include "platform/folder_events.h"

bool OpenFolderEvents(FolderEvents& events, const std::string&) {
    events = FolderEvents{};
    return false;
}

bool TakeFolderEvents(FolderEvents&, std::vector<FolderEvent>&) {
    return true;
}

void CloseFolderEvents(FolderEvents& events) {
    events = FolderEvents{};
}
