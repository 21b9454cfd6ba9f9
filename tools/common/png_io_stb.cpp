// PNG files for the browser's converter, through Debian's stb (header-only): the page
// has no libpng, and the converter writes PNG only into the models it gives back.
#include "tools/common/png_io.h"

#include <cstring>

#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool Plausible(int width, int height, const std::uint8_t* rgba) {
    return width > 0 && height > 0 && width <= 0x7FFF && height <= 0x7FFF && rgba != nullptr;
}

} // namespace

bool WritePng(const std::string& path, int width, int height, const std::uint8_t* rgba) {
    return Plausible(width, height, rgba) &&
           stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

bool EncodePng(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& png) {
    if (!Plausible(width, height, rgba)) {
        return false;
    }
    std::vector<std::uint8_t> out;
    if (stbi_write_png_to_func(AppendBytes, &out, width, height, 4, rgba, width * 4) == 0) {
        return false;
    }
    png = std::move(out);
    return true;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        return false;
    }
    width = w;
    height = h;
    rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}
