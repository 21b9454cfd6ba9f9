// The key queue shared by both hosts: 15 entries, the oldest dropped when a new
// entry arrives at a full queue.
#pragma once

#include <string>

constexpr int KEY_QUEUE_SIZE = 15;

struct KeyQueue {
    std::string entries[KEY_QUEUE_SIZE];
    int first;
    int count;
};

void PushKeyEntry(KeyQueue& queue, std::string entry);
std::string PopKeyEntry(KeyQueue& queue); // "" when empty
void ClearKeyQueue(KeyQueue& queue);

// Entries as the frame loop reads them.
inline const std::string ESCAPE_ENTRY = std::string(1, char(27));
inline const std::string CLOSE_ENTRY = std::string{char(255), 'k'};
