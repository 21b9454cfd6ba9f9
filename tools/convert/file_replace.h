// The file calls of scene-convert's writing that differ by system, on UTF-8 paths: a
// file created anew, its bytes on the disk, a file renamed over another, a file removed,
// and the number that keeps one run's files apart from another's.
#pragma once

#include <cstdio>
#include <string>

// Removes whatever stood at path (a file an earlier run left, a FIFO, a link) and
// creates a new file of its own there for writing bytes, never opening one that a link
// or a FIFO points at. Null, with errno set, when it cannot be made.
std::FILE* CreateNewFile(const std::string& path);

// Writes what file holds out to the disk before it is closed.
bool FlushToDisk(std::FILE* file);

// Renames from over to, replacing a file that stood at to in one step. False with why
// set when it cannot.
bool MoveOver(const std::string& from, const std::string& to, std::string& why);

// Removes the file at path, if there is one.
void RemoveFile(const std::string& path);

// This process's number, for names that another run at the same time does not take.
unsigned long ProcessNumber();

// True when a process of that number is running now (its files are still being written).
bool ProcessRunning(unsigned long number);
