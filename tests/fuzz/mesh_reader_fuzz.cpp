// libFuzzer target for the mesh reader: the input is a mesh file, parsed straight from
// memory as the program parses its meshes, without a report (the checks are in
// fuzz_checks.h; mesh_report_fuzz.cpp reads with one). Every block the reader allocates
// is given back by the time the slot is emptied.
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
    const char* failed = fuzzchecks::CheckMeshInput(std::span(data, size));
    // The slot is empty again: a block still allocated is a leak.
    if (tracking::StopAndFreeTheRest() != 0 && failed == nullptr) {
        failed = "blocks left over: the load leaked";
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "mesh reader: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
