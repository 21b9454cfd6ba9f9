// libFuzzer target for the mesh reader's report: the input is a mesh file, parsed straight
// from memory with a report, as scene-check reads it, and again without, as the program
// does (the checks are in fuzz_checks.h). It starts from the mesh reader's corpus. Every
// block the reads allocate is given back by the time the slots are emptied.
#include <cstdint>
#include <cstdio>
#include <span>

#include "tests/fuzz/allocation_tracking.h"
#include "tests/support/fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tracking::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tracking::Start();
    const char* failed = fuzzchecks::CheckMeshReportInput(std::span(data, size));
    // The slot is empty again: a block still allocated is a leak.
    if (tracking::StopAndFreeTheRest() != 0 && failed == nullptr) {
        failed = "blocks left over: the load leaked";
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "mesh report: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
