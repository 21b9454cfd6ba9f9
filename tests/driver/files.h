// Files of the tests that drive real programs: scratch folders, copies, logs.
#pragma once

#include <string>

// The whole file, "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& text);

// How many times text occurs in a file.
int CountInFile(const std::string& path, const std::string& text);

// A fresh directory under the system's temp directory, "" on failure.
std::string MakeTempDirectory();
void RemoveDirectoryTree(const std::string& path);

// Copies a file, keeping it executable; false on failure.
bool CopyExecutable(const std::string& from, const std::string& to);
bool CopyFile(const std::string& from, const std::string& to);
