// PNG's size is in its first chunk. A JPEG's is in its frame header; its coded data
// follows each scan header up to the next marker. Each 8 x 8 block of each component
// takes at least one bit of it (the shortest code of its DC value), whatever the
// tables, so a JPEG with fewer bits than blocks cannot hold the picture it declares.
#include "tools/convert/picture_header.h"

#include <algorithm>

namespace {

std::uint32_t Big(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | p[i];
    }
    return value;
}

std::string TooLarge(std::uint64_t width, std::uint64_t height, long long maxPixels) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than " + std::to_string(maxPixels) + " in all";
}

bool CheckPng(const std::uint8_t* bytes, std::size_t size, long long maxPixels,
              std::string& reason) {
    if (size < 24 || Big(bytes + 12, 4) != 0x49484452u) { // "IHDR"
        return true;                                      // the decoder names what is wrong
    }
    const std::uint64_t width = Big(bytes + 16, 4), height = Big(bytes + 20, 4);
    if (width * height > static_cast<std::uint64_t>(maxPixels)) {
        reason = TooLarge(width, height, maxPixels);
        return false;
    }
    return true;
}

bool CheckJpeg(const std::uint8_t* bytes, std::size_t size, long long maxPixels,
               std::string& reason) {
    std::uint64_t blocks = 0, width = 0, height = 0, coded = 0;
    bool frame = false;
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) {
            return true; // not a marker where one belongs: the decoder says so
        }
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at; // fill bytes
            continue;
        }
        if (marker == 0xD9) {
            break; // the end of the picture
        }
        const std::size_t length = Big(bytes + at + 2, 2);
        if (length < 2 || at + 2 + length > size) {
            break;
        }
        const std::uint8_t* segment = bytes + at + 4;
        // Frame headers: SOF0 to SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC && length >= 8) {
            height = Big(segment + 1, 2);
            width = Big(segment + 3, 2);
            const int components = segment[5];
            if (width * height > static_cast<std::uint64_t>(maxPixels)) {
                reason = TooLarge(width, height, maxPixels);
                return false;
            }
            if (length < 8 + 3 * static_cast<std::size_t>(components) || components == 0) {
                return true;
            }
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                const std::uint8_t sampling = segment[6 + 3 * c + 1];
                hMax = std::max(hMax, sampling >> 4);
                vMax = std::max(vMax, sampling & 15);
            }
            for (int c = 0; c < components; ++c) {
                const std::uint8_t sampling = segment[6 + 3 * c + 1];
                const std::uint64_t h = std::max(1, sampling >> 4), v = std::max(1, sampling & 15);
                const std::uint64_t columns = (width * h + 8 * hMax - 1) / (8 * hMax);
                const std::uint64_t rows = (height * v + 8 * vMax - 1) / (8 * vMax);
                blocks += columns * rows;
            }
            frame = true;
        }
        at += 2 + length;
        if (marker == 0xDA) {
            // The coded data, to the next marker but a stuffed byte or a restart.
            while (at + 1 < size && !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 &&
                                      !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))) {
                ++coded;
                ++at;
            }
        }
    }
    // Height 0 is a height given later (DNL): not judged here.
    if (frame && height > 0 && coded * 8 < blocks) {
        reason = "its data is shorter than it declares: " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels need at least " +
                 std::to_string((blocks + 7) / 8) + " bytes of coded data, and it holds " +
                 std::to_string(coded);
        return false;
    }
    return true;
}

} // namespace

bool CheckPictureHeader(const std::uint8_t* bytes, std::size_t size, long long maxPixels,
                        std::string& reason) {
    if (size >= 8 && Big(bytes, 4) == 0x89504E47u && Big(bytes + 4, 4) == 0x0D0A1A0Au) {
        return CheckPng(bytes, size, maxPixels, reason);
    }
    if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return CheckJpeg(bytes, size, maxPixels, reason);
    }
    return true;
}
