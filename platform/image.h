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

// Every pixel is fill, or 0xFFFF00FF when no colour is given.
ImageBuffer* CreateImage(int width, int height, std::optional<std::uint32_t> fill = std::nullopt);

// Loads a BMP file into the buffer's top-left corner; 0 when the picture was read.
int LoadBmpImage(const std::string& path, ImageBuffer* image);

// The pixel at column x, row y, or 0xFFFFFFFF outside the buffer.
std::uint32_t ReadImagePixel(const ImageBuffer* image, int x, int y);

void DestroyImage(ImageBuffer* image);
