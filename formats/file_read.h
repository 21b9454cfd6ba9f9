// The one place where the platform layer opens a file by its path, so that each system
// opens paths its own way. Only regular files are read: opening never blocks (a FIFO
// whose writer never comes, a device), and what was found instead is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What stood at a path when it was opened. Everything but Regular reads as a missing file.
enum class FileKind {
    Regular,
    Missing, // nothing there (or no name at all)
    Directory,
    Fifo,   // a named pipe
    Device, // a character or block device (a link to /dev/zero, for one)
    Socket,
    LoopingLink, // a symbolic link that leads back to itself, or too many links deep
    Unreadable,  // there, but the system refuses to open or read it
};

// A regular file opened for reading, or the kind of what was found instead.
struct OpenedFile {
    FileKind kind = FileKind::Missing;
    std::uint64_t size = 0;     // when it was opened; it may change while it is read
    std::uint64_t position = 0; // of the next byte that ReadFileChunk reads
    std::intptr_t handle = -1;  // the system's descriptor or handle; -1 when not open
    // Why the last open or read failed, as an errno value (EACCES, EIO, ENOMEM, ...); 0
    // when nothing failed. Windows' own codes are turned into the same values.
    int error = 0;
};

// The system's reason for an error value, in lower case as it goes inside a sentence:
// "permission denied", "input/output error".
std::string SystemReason(int error);

// Opens the file at path (UTF-8) for reading without blocking. True only for a regular
// file; otherwise file.kind tells what was there and nothing stays open.
bool OpenFileForReading(const std::string& path, OpenedFile& file);

// Reads up to size bytes from offset into buffer: the count read, 0 at the end of the
// file, -1 when the read fails (file.error then says why).
std::int64_t ReadFileAt(OpenedFile& file, std::uint64_t offset, void* buffer, std::size_t size);

// Reads up to size bytes from where the last chunk ended: as ReadFileAt.
std::int64_t ReadFileChunk(OpenedFile& file, void* buffer, std::size_t size);

// From this call on every read of every file fails at once, with ECANCELED: a program
// that is ending stops a reader on another thread at its next chunk, whatever the size
// of the file it is in.
void AbandonFileReads();

// Whether AbandonFileReads has been called.
bool FileReadsAbandoned();

// Closes the file; nothing happens if it never opened.
void CloseFile(OpenedFile& file);

// Whether a folder stands at path (UTF-8), asked as the opening asks.
bool IsFolder(const std::string& path);

// A file's whole contents; bytes holds at least one byte so that it is never null.
struct FileBytes {
    std::unique_ptr<char[]> bytes; // not zero-filled first: the read overwrites what counts
    std::size_t size;
};

// Reads the regular file at path whole, for small files; false, with file left as it
// was, when it is no regular file, cannot be read, or memory for it cannot be had.
bool ReadFileBytes(const std::string& path, FileBytes& file);
