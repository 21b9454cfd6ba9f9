// Decoding and resizing the pictures of models, with Debian's stb.
#include "tools/convert/picture_decode.h"

#include <cstring>
#include <vector>

#include "tools/common/png_io.h"
#include "tools/convert/picture_header.h"

#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

bool DecodePicture(const std::uint8_t* bytes, std::size_t size, FigurePicture& picture,
                   std::string& reason) {
    if (size > 0x7FFFFFFFu) {
        reason = "the picture is larger than 2 GB";
        return false;
    }
    // What the header says first: the true size of one too large, and a JPEG whose data
    // is too short for it, which the decoder would fill in.
    if (!CheckPictureHeader(bytes, size, MAX_DECODED_PIXELS, reason)) {
        return false;
    }
    int width = 0, height = 0, channels = 0;
    const int length = static_cast<int>(size);
    // The header first, so that a huge picture is refused before its pixels are had.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) {
        reason = std::string("not a picture the decoder reads (") + stbi_failure_reason() + ")";
        return false;
    }
    if (width <= 0 || height <= 0 ||
        static_cast<long long>(width) * static_cast<long long>(height) > MAX_DECODED_PIXELS) {
        reason = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, more than " + std::to_string(MAX_DECODED_PIXELS) + " in all";
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 3);
    if (pixels == nullptr) {
        reason = std::string("the picture cannot be decoded (") + stbi_failure_reason() + ")";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return true;
}

FigurePicture ResizePicture(const FigurePicture& picture, int width, int height) {
    if (picture.width == width && picture.height == height) {
        return picture;
    }
    FigurePicture out;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    stbir_resize_uint8_srgb(picture.rgb.data(), picture.width, picture.height, 0, out.rgb.data(),
                            width, height, 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0);
    return out;
}

FigurePicture PlainPicture(int width, int height, const std::uint8_t rgb[3]) {
    FigurePicture out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < out.rgb.size(); i += 3) {
        std::memcpy(&out.rgb[i], rgb, 3);
    }
    return out;
}

std::string PictureToPng(const FigurePicture& picture) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t i = 0, j = 0; i < picture.rgb.size(); i += 3, j += 4) {
        std::memcpy(&rgba[j], &picture.rgb[i], 3);
        rgba[j + 3] = 255;
    }
    std::vector<std::uint8_t> png;
    if (!EncodePng(picture.width, picture.height, rgba.data(), png)) {
        return "";
    }
    return std::string(png.begin(), png.end());
}
