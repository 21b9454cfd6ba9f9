// The image facility: 32-bit 0xAARRGGBB image buffers and our own BMP reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ImageBuffer {
    int width;
    int height;
    std::uint32_t* pixels; // row 0 at the top
};

// The colour of a new buffer when none is given: opaque magenta.
constexpr std::uint32_t NO_COLOUR_FILL = 0xFFFF00FF;

// Results of LoadBmpImage. Only BMP_TRUNCATED leaves anything in the buffer: the
// rows that the file completed.
constexpr int BMP_LOADED = 0;
constexpr int BMP_CANNOT_OPEN = 1; // missing, unreadable, or not a regular file
constexpr int BMP_BAD_HEADER = 2;  // not a BMP file, or its header is broken
constexpr int BMP_UNSUPPORTED = 3; // a BMP kind the reader does not take
constexpr int BMP_TRUNCATED = 4;   // the pixel data ends early

// Every pixel is fill, or 0xFFFF00FF when no colour is given. A negative size
// counts as 0.
ImageBuffer* CreateImage(int width, int height, std::optional<std::uint32_t> fill = std::nullopt);

// Loads a BMP file into the buffer's top-left corner; 0 when the picture was read.
int LoadBmpImage(const std::string& path, ImageBuffer* image);

// The pixel at column x, row y, or 0xFFFFFFFF outside the buffer.
std::uint32_t ReadImagePixel(const ImageBuffer* image, int x, int y);

void DestroyImage(ImageBuffer* image);
