// libFuzzer target for scene-check's whole-folder path: the six asset files come in one
// input and are checked from memory (the input's form and the checks are in
// folder_checks.h). Every block the mesh reader allocates is accounted for.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tests/fuzz/allocation_tracking.h"
#include "tests/fuzz/folder_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tracking::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t abandoned = 0;
    tracking::on = true;
    const char* failed = folderchecks::CheckFolderInput(
        std::string_view(reinterpret_cast<const char*>(data), size), abandoned);
    if (tracking::StopAndFreeTheRest() != abandoned && failed == nullptr) {
        failed = "blocks left over that the reader did not abandon by design";
    }
    if (failed != nullptr) {
        std::fprintf(stderr, "scene-check: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
