// Reading a whole file into memory: the one place where the platform layer opens a
// file by its path, so that each system opens paths its own way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A file's whole contents; bytes holds at least one byte so that it is never null.
struct FileBytes {
    std::unique_ptr<char[]> bytes; // not zero-filled first: the read overwrites what counts
    std::size_t size;
};

// Reads the file at path (UTF-8) whole; false, with file left as it was, when it
// cannot be opened or read (a directory, for one).
bool ReadFileBytes(const std::string& path, FileBytes& file);
