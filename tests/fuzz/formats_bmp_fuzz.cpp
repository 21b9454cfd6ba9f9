// libFuzzer target for the BMP reader: any bytes, decoded straight from memory into a
// 256 x 256 buffer as the program's, and, for one input in eight, read again as a file
// (held in memory, named by its descriptor), which must give the same (the checks are in
// fuzz_checks.h).
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "tests/support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One buffer for the whole run, which the check puts back after each input, so that
    // an input costs what its decoding costs.
    static ImageBuffer* image =
        CreateImage(fuzzchecks::BUFFER_SIZE, fuzzchecks::BUFFER_SIZE, fuzzchecks::SENTINEL);
    if (const char* failed = fuzzchecks::CheckBmpInput(std::span(data, size), image)) {
        std::fprintf(stderr, "bmp reader: %s\n", failed);
        __builtin_trap();
    }
    // The file's round trip (writing it, opening it, a window of its rows, a second
    // decoding of the bytes) costs twice what the rest does: it is made for one input in
    // eight, chosen by the bytes, so that an input always gets the same checks. The
    // corpus test makes it for every input the corpus keeps.
    if (fuzzchecks::InputHash(std::span(data, size)) % 8 != 0) {
        return 0;
    }
    static ImageBuffer* fromFile =
        CreateImage(fuzzchecks::BUFFER_SIZE, fuzzchecks::BUFFER_SIZE, fuzzchecks::SENTINEL);
    static const int file = memfd_create("formats_bmp_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        (size > 0 && pwrite(file, data, size, 0) != static_cast<ssize_t>(size))) {
        std::fprintf(stderr, "bmp reader: cannot write the file in memory\n");
        __builtin_trap();
    }
    if (const char* failed =
            fuzzchecks::CheckBmpFileAgrees(std::span(data, size), path, image, fromFile)) {
        std::fprintf(stderr, "bmp reader: %s\n", failed);
        __builtin_trap();
    }
    return 0;
}
