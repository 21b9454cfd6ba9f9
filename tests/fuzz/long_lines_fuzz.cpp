// libFuzzer target for lines too long for the text buffer: each input is written as a
// file (held in memory, named by its descriptor) with some of its lines padded past the
// buffer by blanks that change no field, and read from there with a report. The slot
// and the report must be those of the input read from memory: the same values, the
// same sections by name, the same warnings and notes (fuzz_checks.h).
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include <sys/mman.h>

#include "tests/support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A file in memory, named by its descriptor, written afresh for each input.
    static const int file = memfd_create("long_lines_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (const char* failed = fuzzchecks::CheckLongLinesInput(std::span(data, size), path)) {
        std::fprintf(stderr, "long lines: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
