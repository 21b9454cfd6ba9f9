// The key queue shared by both hosts: a ring of 15 entries that drops its oldest.
#include "platform/key_queue.h"

#include <utility>

void PushKeyEntry(KeyQueue& queue, std::string entry) {
    if (queue.count == KEY_QUEUE_SIZE) {
        // A full queue makes room by dropping its oldest entry.
        queue.first = (queue.first + 1) % KEY_QUEUE_SIZE;
        queue.count--;
    }
    queue.entries[(queue.first + queue.count) % KEY_QUEUE_SIZE] = std::move(entry);
    queue.count++;
}

std::string PopKeyEntry(KeyQueue& queue) {
    if (queue.count == 0) {
        return std::string();
    }
    std::string entry = std::move(queue.entries[queue.first]);
    queue.first = (queue.first + 1) % KEY_QUEUE_SIZE;
    queue.count--;
    return entry;
}

void ClearKeyQueue(KeyQueue& queue) {
    queue.first = 0;
    queue.count = 0;
}
