// Writes small BMP files for the picture tests and the benchmark: any header field
// can be set to a broken value, and pixel rows are packed the way a BMP stores them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmpfile {

// Every field of the two headers that a test may want to break.
struct BmpFields {
    char signature[2] = {'B', 'M'};
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;   // R, G, B (, A): after a 40-byte header, else inside it
    std::vector<std::uint32_t> palette; // 0x00RRGGBB entries
    bool dataOffsetGiven = false;
    std::uint32_t dataOffset = 0; // when not given: right after the colour table
    std::vector<std::uint8_t> pixelData;
};

inline void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    PutU16(out, at, v & 0xFFFF);
    PutU16(out, at + 2, v >> 16);
}

inline std::vector<std::uint8_t> EncodeBmp(const BmpFields& f) {
    std::vector<std::uint8_t> out(14 + f.headerSize, 0);
    out[0] = static_cast<std::uint8_t>(f.signature[0]);
    out[1] = static_cast<std::uint8_t>(f.signature[1]);
    PutU32(out, 14, f.headerSize);
    if (f.headerSize == 12) {
        PutU16(out, 18, static_cast<std::uint16_t>(f.width));
        PutU16(out, 20, static_cast<std::uint16_t>(f.height));
        PutU16(out, 22, f.planes);
        PutU16(out, 24, f.bitsPerPixel);
    } else {
        PutU32(out, 18, static_cast<std::uint32_t>(f.width));
        PutU32(out, 22, static_cast<std::uint32_t>(f.height));
        PutU16(out, 26, f.planes);
        PutU16(out, 28, f.bitsPerPixel);
        PutU32(out, 30, f.compression);
        PutU32(out, 46, f.coloursUsed);
        for (std::size_t i = 0; i < f.masks.size() && f.headerSize > 40; ++i) {
            PutU32(out, 54 + 4 * i, f.masks[i]);
        }
    }
    if (f.headerSize == 40) {
        for (std::uint32_t mask : f.masks) {
            out.resize(out.size() + 4);
            PutU32(out, out.size() - 4, mask);
        }
    }
    for (std::uint32_t colour : f.palette) {
        out.push_back(static_cast<std::uint8_t>(colour));
        out.push_back(static_cast<std::uint8_t>(colour >> 8));
        out.push_back(static_cast<std::uint8_t>(colour >> 16));
        if (f.headerSize != 12) {
            out.push_back(0);
        }
    }
    PutU32(out, 10, f.dataOffsetGiven ? f.dataOffset : static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), f.pixelData.begin(), f.pixelData.end());
    PutU32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

// Packs 0xAARRGGBB pixels, given top row first, into file rows of the given depth
// (24: B G R; 32: B G R A; 16: the low 16 bits of each value as they stand; 8, 4 and 1:
// the low bits as colour-table indices), bottom row first unless topDown.
inline std::vector<std::uint8_t> PackRows(const std::vector<std::uint32_t>& pixels, int width,
                                          int height, int bitsPerPixel, bool topDown) {
    std::size_t stride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    std::vector<std::uint8_t> out(stride * height, 0);
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        int y = topDown ? fileRow : height - 1 - fileRow;
        std::uint8_t* row = out.data() + stride * fileRow;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            switch (bitsPerPixel) {
            case 1:
                row[x / 8] |= static_cast<std::uint8_t>((p & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<std::uint8_t>((p & 15) << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                row[x] = static_cast<std::uint8_t>(p);
                break;
            case 16:
                row[2 * x] = static_cast<std::uint8_t>(p);
                row[2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
                break;
            case 24:
                row[3 * x] = static_cast<std::uint8_t>(p);
                row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
                break;
            default:
                for (int i = 0; i < 4; ++i) {
                    row[4 * x + i] = static_cast<std::uint8_t>(p >> (8 * i));
                }
                break;
            }
        }
    }
    return out;
}

// An opaque test pattern in which neighbouring pixels and rows all differ.
inline std::uint32_t PatternPixel(int x, int y, int seed = 0) {
    return 0xFF000000u | static_cast<std::uint32_t>((x * 7 + seed) & 255) << 16 |
           static_cast<std::uint32_t>((y * 5 + 3 * seed) & 255) << 8 |
           static_cast<std::uint32_t>((x ^ (y + seed)) & 255);
}

inline std::vector<std::uint32_t> Pattern(int width, int height, int seed = 0) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] = PatternPixel(x, y, seed);
        }
    }
    return pixels;
}

// A 24-bit picture of the pattern, bottom-up unless topDown.
inline std::vector<std::uint8_t> PatternBmp24(int width, int height, int seed = 0,
                                              bool topDown = false) {
    BmpFields f;
    f.width = width;
    f.height = topDown ? -height : height;
    f.pixelData = PackRows(Pattern(width, height, seed), width, height, 24, topDown);
    return EncodeBmp(f);
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace bmpfile
