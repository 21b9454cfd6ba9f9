// libFuzzer target for scene-check's whole-folder path: the six asset files come in one
// input and are checked from memory (the input's form and the checks are in
// folder_checks.h). Every block the check allocates is given back by the time it returns.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tests/fuzz/allocation_tracking.h"
#include "tests/support/folder_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tracking::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tracking::Start();
    const char* failed =
        folderchecks::CheckFolderInput(std::string_view(reinterpret_cast<const char*>(data), size));
    // The slots are empty again and the result is gone: a block still allocated is a leak.
    if (tracking::StopAndFreeTheRest() != 0 && failed == nullptr) {
        failed = "blocks left over: the check leaked";
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "scene-check: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
