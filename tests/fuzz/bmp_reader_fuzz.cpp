// libFuzzer target for the BMP reader: any bytes, as a file, loaded into a 256 x 256
// buffer. ASan catches a write outside the buffer; a refused file must leave it untouched.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image.h"

namespace {

constexpr std::uint32_t SENTINEL = 0x5A3C1E0F;

std::string fuzzPath;

void RemoveFuzzFile() {
    unlink(fuzzPath.c_str());
}

// LoadBmpImage reads a path, so each input goes through one file of this process.
bool WriteFuzzFile(const std::uint8_t* data, std::size_t size) {
    if (fuzzPath.empty()) {
        const char* base = std::getenv("TMPDIR");
        fuzzPath = std::string(base != nullptr ? base : "/tmp") + "/bmp_reader_fuzz_" +
                   std::to_string(getpid()) + ".bmp";
        std::atexit(RemoveFuzzFile);
    }
    int fd = open(fuzzPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteFuzzFile(data, size)) {
        return 0;
    }
    ImageBuffer* image = CreateImage(256, 256, SENTINEL);
    int result = LoadBmpImage(fuzzPath, image);
    if (result < BMP_LOADED || result > BMP_TRUNCATED) {
        __builtin_trap();
    }
    if (result == BMP_CANNOT_OPEN || result == BMP_BAD_HEADER || result == BMP_UNSUPPORTED) {
        for (int i = 0; i < 256 * 256; ++i) {
            if (image->pixels[i] != SENTINEL) {
                __builtin_trap(); // a refused file changed the buffer
            }
        }
    }
    DestroyImage(image);
    return 0;
}
