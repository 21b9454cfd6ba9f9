// PNG files for the tools and tests, through libpng's simplified interface.
#include "tools/common/png_io.h"

#include <png.h>

#include <cstring>
#include <utility>

namespace {

// The description of an RGBA picture that both writers hand to libpng.
png_image RgbaImage(int width, int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return image;
}

} // namespace

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        return false;
    }
    png_image image = RgbaImage(width, height);
    const int rowStride = width * 4;
    const int written = png_image_write_to_file(&image, path.c_str(), 0, rgba, rowStride, nullptr);
    png_image_free(&image);
    return written != 0;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // Checked before allocating: PNG allows sizes whose product overflows.
    const std::size_t pixelCount = std::size_t{image.width} * std::size_t{image.height};
    if (image.width == 0 || image.height == 0 || image.width > 0x7fffffffu / 4u ||
        image.height > 0x7fffffffu || pixelCount > (std::size_t{1} << 28)) {
        png_image_free(&image);
        return false;
    }
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgba = std::move(pixels);
    return true;
}

bool EncodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& png) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        return false;
    }
    png_image image = RgbaImage(width, height);
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba, width * 4, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    std::vector<std::uint8_t> bytes(size);
    const int written =
        png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba, width * 4, nullptr);
    png_image_free(&image);
    if (written == 0) {
        return false;
    }
    bytes.resize(size);
    png = std::move(bytes);
    return true;
}
