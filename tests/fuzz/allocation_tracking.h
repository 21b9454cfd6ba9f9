// Every block allocated by the fuzzing thread while an input runs, so that a block the
// input's code allocated and did not free is caught (nothing may be left over) and
// then freed: the run stays free of leaks, and libFuzzer's leak check, which scans the
// whole heap after every input that leaks, stays quiet. Only the thread that turned
// tracking on is tracked: libFuzzer's own threads may allocate meanwhile. A fixed
// table, because the hooks must not allocate. Include it in one fuzzer source only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <pthread.h>
#include <sanitizer/allocator_interface.h>

namespace tracking {

// Blocks are kept in an open-addressed table keyed by address, so that noting a free
// costs the same however many blocks an input holds (a list searched from its end cost
// the mesh fuzzer a third of its time). The hooks run on every allocation of the
// process and decide nothing about the input: they are left out of coverage tracing.
#if defined(__clang__)
#define TRACKING_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define TRACKING_NOT_TRACED
#endif

constexpr std::size_t MAX_TRACKED = 1 << 17;
constexpr std::size_t TABLE_SIZE = 2 * MAX_TRACKED; // at most half full
const volatile void* table[TABLE_SIZE];
// The slots in use, in the order they were taken, so that the rest can be freed
// without a walk over the whole table.
std::size_t used[MAX_TRACKED];
std::size_t count = 0;     // blocks tracked
std::size_t usedCount = 0; // entries of used, some of them freed since
thread_local bool on = false;

// The thread that runs the inputs: libFuzzer's other threads allocate
// now and then while an input runs, and their blocks are none of the reader's.
pthread_t owner;

TRACKING_NOT_TRACED inline std::size_t SlotOf(const volatile void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 46) &
           (TABLE_SIZE - 1);
}

// A freed entry stays marked, so that a search for a later block goes on past it.
const volatile void* const FREED = reinterpret_cast<const void*>(1);

// Puts block into the table and notes its slot.
TRACKING_NOT_TRACED inline void Insert(const volatile void* block) {
    std::size_t slot = SlotOf(block);
    while (table[slot] != nullptr && table[slot] != FREED) {
        slot = (slot + 1) & (TABLE_SIZE - 1);
    }
    table[slot] = block;
    used[usedCount++] = slot;
}

// When every entry of used has been taken, the table is made again of the blocks still
// held, without the marks of freed ones: an input may allocate any number of times, as
// long as no more than MAX_TRACKED blocks are held at once.
TRACKING_NOT_TRACED inline void Compact() {
    static const volatile void* held[MAX_TRACKED];
    std::size_t heldCount = 0;
    for (std::size_t i = 0; i < usedCount; i++) {
        const volatile void* block = table[used[i]];
        if (block != nullptr && block != FREED) {
            held[heldCount++] = block;
        }
        table[used[i]] = nullptr; // a slot noted twice is taken once
    }
    usedCount = 0;
    for (std::size_t i = 0; i < heldCount; i++) {
        Insert(held[i]);
    }
}

TRACKING_NOT_TRACED void NoteMalloc(const volatile void* block, std::size_t) {
    if (!on || !pthread_equal(pthread_self(), owner)) {
        return;
    }
    if (usedCount == MAX_TRACKED) {
        Compact();
        if (usedCount == MAX_TRACKED) {
            __builtin_trap(); // more blocks held at once than the table can take
        }
    }
    Insert(block);
    count++;
}

TRACKING_NOT_TRACED void NoteFree(const volatile void* block) {
    if (!on || block == nullptr || !pthread_equal(pthread_self(), owner)) {
        return;
    }
    for (std::size_t slot = SlotOf(block); table[slot] != nullptr;
         slot = (slot + 1) & (TABLE_SIZE - 1)) {
        if (table[slot] == block) {
            table[slot] = FREED;
            count--;
            return;
        }
    }
}

void Install() {
    owner = pthread_self();
    __sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteFree);
}

// Tracks this thread's blocks from now on.
void Start() {
    on = true;
}

// Stops tracking and frees what is still tracked; returns how many blocks that was.
TRACKING_NOT_TRACED std::size_t StopAndFreeTheRest() {
    on = false;
    const std::size_t left = count;
    for (std::size_t i = 0; i < usedCount; i++) {
        const volatile void* block = table[used[i]];
        if (block != nullptr && block != FREED) {
            std::free(const_cast<void*>(block));
        }
        table[used[i]] = nullptr;
    }
    count = usedCount = 0;
    return left;
}

} // namespace tracking
