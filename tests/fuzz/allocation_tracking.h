// Every block allocated while a fuzzer's input runs, so that the arrays the mesh reader
// abandons by design (a second "#vert" or "#tri") can be counted and freed after it: the
// run stays free of leaks, and libFuzzer's leak check, which scans the whole heap after
// every input that leaks, stays quiet. A fixed table, because the hooks must not
// allocate. Include it in one fuzzer source only.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <pthread.h>
#include <sanitizer/allocator_interface.h>

namespace tracking {

constexpr std::size_t MAX_TRACKED = 1 << 17;
const volatile void* blocks[MAX_TRACKED];
std::size_t count = 0;
bool on = false;

// The thread that runs the inputs: libFuzzer's other threads allocate
// now and then while an input runs, and their blocks are none of the reader's.
pthread_t owner;

void NoteMalloc(const volatile void* block, std::size_t) {
    if (on && pthread_equal(pthread_self(), owner)) {
        if (count == MAX_TRACKED) {
            __builtin_trap();
        }
        blocks[count++] = block;
    }
}

void NoteFree(const volatile void* block) {
    if (!on || block == nullptr || !pthread_equal(pthread_self(), owner)) {
        return;
    }
    for (std::size_t i = count; i-- > 0;) {
        if (blocks[i] == block) {
            blocks[i] = blocks[--count];
            return;
        }
    }
}

void Install() {
    owner = pthread_self();
    __sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteFree);
}

// Stops tracking and frees what is still tracked; returns how many blocks that was.
std::size_t StopAndFreeTheRest() {
    on = false;
    const std::size_t left = count;
    for (std::size_t i = 0; i < count; i++) {
        std::free(const_cast<void*>(blocks[i]));
    }
    count = 0;
    return left;
}

} // namespace tracking
