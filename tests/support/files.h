// Files of the tests, in-process: whole-file reads and writes, scratch folders, copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file, "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The whole file as bytes, empty when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& text);

// How many times text occurs in a file.
int CountInFile(const std::string& path, const std::string& text);

// A fresh empty directory, only its owner's, in the system's directory for temporary
// files (TMPDIR, or /tmp, on POSIX systems), named stem-<number>, '/' between folders;
// "" when none could be made.
std::string MakeTempDirectory(const char* stem = "scene-test");
void RemoveDirectoryTree(const std::string& path);

// Copies a file, keeping it executable; false on failure.
bool CopyExecutable(const std::string& from, const std::string& to);
bool CopyFile(const std::string& from, const std::string& to);
