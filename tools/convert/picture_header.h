// What a PNG or JPEG says of itself, read before it is decoded: a picture larger than
// the decoder takes is named with its true size, and a JPEG whose coded data is too short
// for the pixels it declares is refused instead of decoded into a picture that the
// decoder fills in with one colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when bytes are no PNG or JPEG, or one whose header allows decoding it: at most
// maxPixels, and (JPEG) coded data enough for them. False with reason set otherwise.
bool CheckPictureHeader(const std::uint8_t* bytes, std::size_t size, long long maxPixels,
                        std::string& reason);
