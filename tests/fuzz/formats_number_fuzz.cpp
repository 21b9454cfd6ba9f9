// libFuzzer target for ConvertNumber and SplitField: no input may crash them, the plain
// decimal forms must agree bit for bit with the C library's correctly rounded strtod,
// and the view form of SplitField must agree with the string form (fuzz_checks.h).
#include <cstdint>
#include <cstdio>
#include <span>

#include "tests/support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* failed = fuzzchecks::CheckNumberInput(std::span(data, size))) {
        std::fprintf(stderr, "number: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
