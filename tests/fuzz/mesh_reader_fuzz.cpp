// libFuzzer target for the mesh reader: the input is a mesh file, parsed straight from
// memory, once as start-up reads it and once with a report (the checks are in
// fuzz_checks.h). Every block the reader allocates is accounted for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <sanitizer/allocator_interface.h>

#include "tests/fuzz/fuzz_checks.h"

namespace {

// Every block allocated while the reader runs, so that the arrays it abandons by design
// (a second "#vert" or "#tri") can be freed after it: the run stays free of leaks, and
// libFuzzer's leak check, which scans the heap after every input that leaks, stays
// quiet. A fixed table, because the hooks must not allocate.
constexpr std::size_t MAX_TRACKED = 1 << 17;
const volatile void* tracked[MAX_TRACKED];
std::size_t trackedCount = 0;
bool tracking = false;

void NoteMalloc(const volatile void* block, std::size_t) {
    if (tracking) {
        if (trackedCount == MAX_TRACKED) {
            __builtin_trap();
        }
        tracked[trackedCount++] = block;
    }
}

void NoteFree(const volatile void* block) {
    if (!tracking || block == nullptr) {
        return;
    }
    for (std::size_t i = trackedCount; i-- > 0;) {
        if (tracked[i] == block) {
            tracked[i] = tracked[--trackedCount];
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tracking = true;
    std::size_t abandoned = 0;
    const char* failed = fuzzchecks::CheckMeshInput(std::span(data, size), abandoned);
    tracking = false;
    // What is still tracked was abandoned by the two loads, and nothing else: a block
    // more would be a leak.
    if (failed == nullptr && trackedCount != 2 * abandoned) {
        failed = "blocks left over that the reader did not abandon by design";
    }
    for (std::size_t i = 0; i < trackedCount; i++) {
        std::free(const_cast<void*>(tracked[i]));
    }
    trackedCount = 0;
    if (failed != nullptr) {
        std::fprintf(stderr, "mesh reader: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
