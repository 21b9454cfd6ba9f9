// A folder's events on Windows, through ReadDirectoryChangesW: one overlapped read of
// the folder's changes always outstanding, whose result is asked for without waiting.
#include "platform/folder_events.h"

#include <windows.h>

#include "formats/wide_text.h"

namespace {

// The read the system fills in while the program goes on.
struct PendingRead {
    OVERLAPPED overlapped;
    alignas(DWORD) char buffer[16384];
};

constexpr DWORD WATCHED = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                          FILE_NOTIFY_CHANGE_SECURITY | FILE_NOTIFY_CHANGE_CREATION;

HANDLE FolderHandle(const FolderEvents& events) {
    return reinterpret_cast<HANDLE>(events.handle);
}

bool StartRead(FolderEvents& events) {
    auto* read = static_cast<PendingRead*>(events.pending);
    ResetEvent(read->overlapped.hEvent);
    return ReadDirectoryChangesW(FolderHandle(events), read->buffer, sizeof read->buffer, FALSE,
                                 WATCHED, nullptr, &read->overlapped, nullptr) != 0;
}

FolderEventKind KindOfAction(DWORD action) {
    switch (action) {
    case FILE_ACTION_RENAMED_NEW_NAME:
        return FolderEventKind::Landed;
    case FILE_ACTION_MODIFIED:
        return FolderEventKind::Written;
    default:
        return FolderEventKind::Changed;
    }
}

} // namespace

bool OpenFolderEvents(FolderEvents& events, const std::string& folder) {
    events = FolderEvents{};
    std::wstring wide;
    if (!WideFromUtf8(folder, wide)) {
        return false;
    }
    // Shared every way, so that the watch never stops a file being renamed or removed.
    const HANDLE handle = CreateFileW(
        wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    auto* read = new PendingRead{};
    read->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    events.handle = reinterpret_cast<std::intptr_t>(handle);
    events.pending = read;
    if (read->overlapped.hEvent == nullptr || !StartRead(events)) {
        CloseFolderEvents(events);
        return false;
    }
    return true;
}

bool TakeFolderEvents(FolderEvents& events, std::vector<FolderEvent>& taken) {
    if (events.handle == -1) {
        return true;
    }
    auto* read = static_cast<PendingRead*>(events.pending);
    bool whole = true;
    for (;;) {
        DWORD got = 0;
        if (!GetOverlappedResult(FolderHandle(events), &read->overlapped, &got, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) {
                return whole;
            }
            // The folder went away, or the read failed: word is lost from here on.
            CloseFolderEvents(events);
            return false;
        }
        // Nothing in the buffer: more came than it holds.
        whole = whole && got > 0;
        for (DWORD at = 0; got > 0;) {
            const auto* record =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(read->buffer + at);
            taken.push_back(FolderEvent{
                KindOfAction(record->Action),
                Utf8FromWide(record->FileName, static_cast<int>(record->FileNameLength / 2))});
            if (record->NextEntryOffset == 0) {
                break;
            }
            at += record->NextEntryOffset;
        }
        if (!StartRead(events)) {
            CloseFolderEvents(events);
            return false;
        }
    }
}

void CloseFolderEvents(FolderEvents& events) {
    if (events.handle != -1) {
        auto* read = static_cast<PendingRead*>(events.pending);
        // The read in progress is called off and waited for, so that the system never
        // writes into the buffer once it is freed.
        if (read != nullptr && read->overlapped.hEvent != nullptr) {
            DWORD got = 0;
            if (CancelIoEx(FolderHandle(events), &read->overlapped)) {
                GetOverlappedResult(FolderHandle(events), &read->overlapped, &got, TRUE);
            }
            CloseHandle(read->overlapped.hEvent);
        }
        CloseHandle(FolderHandle(events));
        delete read;
    }
    events = FolderEvents{};
}
