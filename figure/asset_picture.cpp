// Pictures painted by the generator, and their 24-bit BMP file bytes.
#include "asset_picture.h"

#include <cmath>
#include <cstdint>

Picture MakePicture(int width, int height, Colour fill) {
    Picture picture{width, height, {}};
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    return picture;
}

void SetPixel(Picture& picture, int x, int y, Colour colour) {
    picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = colour;
}

Colour MixColour(Colour a, Colour b, double w) {
    return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

Colour ShadeColour(Colour c, double factor) {
    return {c.r * factor, c.g * factor, c.b * factor};
}

Colour Rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

namespace {

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

std::uint8_t ChannelByte(double value) {
    const double scaled = std::floor(value * 255.0 + 0.5);
    return static_cast<std::uint8_t>(scaled < 0.0 ? 0.0 : (scaled > 255.0 ? 255.0 : scaled));
}

} // namespace

std::string BmpFileBytes(const Picture& picture) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(picture.width) * 3u + 3u) & ~3u;
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
    const std::uint32_t dataOffset = 14 + 40;
    std::string out;
    out += "BM";
    PutLittleEndian(out, dataOffset + dataBytes, 4);
    PutLittleEndian(out, 0, 4); // reserved
    PutLittleEndian(out, dataOffset, 4);
    PutLittleEndian(out, 40, 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(picture.width), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(picture.height), 4); // bottom-up
    PutLittleEndian(out, 1, 2);                                          // planes
    PutLittleEndian(out, 24, 2);                                         // bits per pixel
    PutLittleEndian(out, 0, 4);                                          // no compression
    PutLittleEndian(out, dataBytes, 4);
    PutLittleEndian(out, 2835, 4); // 72 dots per inch
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4); // no colour table
    PutLittleEndian(out, 0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < picture.width; ++x) {
            const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            out.push_back(static_cast<char>(ChannelByte(c.b)));
            out.push_back(static_cast<char>(ChannelByte(c.g)));
            out.push_back(static_cast<char>(ChannelByte(c.r)));
            written += 3;
        }
        for (; written < rowBytes; ++written) {
            out.push_back('\0');
        }
    }
    return out;
}
