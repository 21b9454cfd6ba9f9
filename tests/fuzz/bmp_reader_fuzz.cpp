// libFuzzer target for the BMP reader: any bytes, decoded straight from memory into a
// 256 x 256 buffer as the program's (the checks are in fuzz_checks.h).
#include <cstdint>
#include <cstdio>
#include <span>

#include "tests/fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One buffer for the whole run, which the check puts back after each input, so that
    // an input costs what its decoding costs.
    static ImageBuffer* image =
        CreateImage(fuzzchecks::BUFFER_SIZE, fuzzchecks::BUFFER_SIZE, fuzzchecks::SENTINEL);
    if (const char* failed = fuzzchecks::CheckBmpInput(std::span(data, size), image)) {
        std::fprintf(stderr, "bmp reader: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
