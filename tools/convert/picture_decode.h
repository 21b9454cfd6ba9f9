// Pictures of models: decoded by stb_image (PNG, JPEG, BMP, TGA and the rest it reads)
// and resized by stb_image_resize with a proper filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/convert/figure_data.h"

// The largest picture decoded, in pixels, so that memory stays bounded.
constexpr long long MAX_DECODED_PIXELS = 64LL * 1024 * 1024;

// Decodes encoded picture bytes into 8-bit RGB; false with reason set when they are no
// picture that the decoder reads, or a larger one than it takes.
bool DecodePicture(const std::uint8_t* bytes, std::size_t size, FigurePicture& picture,
                   std::string& reason);

// The picture resized to width x height (sRGB-aware filtering); the same picture when it
// already has that size.
FigurePicture ResizePicture(const FigurePicture& picture, int width, int height);

// A picture of one colour.
FigurePicture PlainPicture(int width, int height, const std::uint8_t rgb[3]);

// PNG bytes of the picture (for models that carry their pictures); "" on failure.
std::string PictureToPng(const FigurePicture& picture);
