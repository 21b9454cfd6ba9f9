// libFuzzer target for the mesh reader: the input is a mesh file, parsed straight from
// memory with a report (the checks are in fuzz_checks.h). Every block the reader
// allocates is accounted for.
#include <cstdint>
#include <cstdio>
#include <span>

#include "tests/fuzz/allocation_tracking.h"
#include "tests/fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tracking::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tracking::on = true;
    std::size_t abandoned = 0;
    const char* failed = fuzzchecks::CheckMeshInput(std::span(data, size), abandoned);
    // What is still allocated was abandoned by the load, and nothing else: a block more
    // would be a leak.
    if (tracking::StopAndFreeTheRest() != abandoned && failed == nullptr) {
        failed = "blocks left over that the reader did not abandon by design";
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "mesh reader: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
