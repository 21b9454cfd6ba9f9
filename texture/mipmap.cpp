// The mipmap chain of a picture as the desktop's GLU makes it: the same scaling to
// powers of two, the same halving and the same roundings, so that a texture looks the
// same where GLU is missing. The single-precision steps are kept in GLU's order on
// purpose: another order changes the last bit of a sum, and so a texel.
#include "texture/mipmap.h"

#include <GL/glu.h>

#include <cmath>
#include <cstring>

int NearestPowerOfTwo(int length) {
    int power = 1;
    unsigned int rest = static_cast<unsigned int>(length);
    for (;;) {
        if (rest <= 1) {
            return power;
        }
        if (rest == 3) {
            return power * 4;
        }
        rest >>= 1;
        power *= 2;
    }
}

MipmapPicture HalvePicture(const MipmapPicture& picture) {
    const int components = picture.components;
    const int width = picture.width, height = picture.height;
    MipmapPicture half{width > 1 ? width / 2 : 1, height > 1 ? height / 2 : 1, components, {}};
    half.bytes.resize(static_cast<std::size_t>(half.width) * half.height * components);
    const std::uint8_t* in = picture.bytes.data();
    std::uint8_t* out = half.bytes.data();
    const int row = width * components;
    if (width == 1 || height == 1) {
        // A line halves along its length; the mean is rounded down here, unlike 2 x 2.
        const int step = width == 1 ? row : components;
        const int count = width == 1 ? half.height : half.width;
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < components; ++k) {
                *out++ = static_cast<std::uint8_t>((in[k] + in[k + step]) / 2);
            }
            in += 2 * step;
        }
        return half;
    }
    for (int y = 0; y < half.height; ++y) {
        const std::uint8_t* top = in + static_cast<std::size_t>(2 * y) * row;
        for (int x = 0; x < half.width; ++x) {
            for (int k = 0; k < components; ++k) {
                const std::uint8_t* t = top + 2 * x * components + k;
                *out++ = static_cast<std::uint8_t>(
                    (t[0] + t[components] + t[row] + t[row + components] + 2) / 4);
            }
        }
    }
    return half;
}

MipmapPicture ScalePicture(const MipmapPicture& picture, int width, int height) {
    const int components = picture.components;
    const int widthIn = picture.width, heightIn = picture.height;
    if (widthIn == 2 * width && heightIn == 2 * height) {
        return HalvePicture(picture);
    }
    MipmapPicture scaled{width, height, components, {}};
    scaled.bytes.resize(static_cast<std::size_t>(width) * height * components);
    const std::uint8_t* data = picture.bytes.data();
    const int row = widthIn * components;

    // The box of one output pixel, in input pixels, split into whole and fraction.
    const float convY = static_cast<float>(heightIn) / height;
    const float convX = static_cast<float>(widthIn) / width;
    const int convYInt = static_cast<int>(std::floor(convY));
    const float convYFloat = convY - convYInt;
    const int convXInt = static_cast<int>(std::floor(convX));
    const float convXFloat = convX - convXInt;
    const float area = convX * convY;

    int lowYInt = 0;
    float lowYFloat = 0.0f;
    int highYInt = convYInt;
    float highYFloat = convYFloat;
    for (int i = 0; i < height; ++i) {
        // Rounding can carry the box's last row past the picture: it reads the last row.
        if (highYInt >= heightIn) {
            highYInt = heightIn - 1;
        }
        int lowXInt = 0;
        float lowXFloat = 0.0f;
        int highXInt = convXInt;
        float highXFloat = convXFloat;
        for (int j = 0; j < width; ++j) {
            float totals[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const int xIndex = lowXInt * components;
            if (highYInt > lowYInt && highXInt > lowXInt) {
                // The box's first row: its left pixel, those between, its right pixel.
                float yPercent = 1 - lowYFloat;
                const std::uint8_t* temp = data + xIndex + lowYInt * row;
                float percent = yPercent * (1 - lowXFloat);
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
                const std::uint8_t* left = temp;
                for (int l = lowXInt + 1; l < highXInt; ++l) {
                    temp += components;
                    for (int k = 0; k < components; ++k) {
                        totals[k] += temp[k] * yPercent;
                    }
                }
                temp += components;
                const std::uint8_t* right = temp;
                percent = yPercent * highXFloat;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }

                // Its last row.
                yPercent = highYFloat;
                percent = yPercent * (1 - lowXFloat);
                temp = data + xIndex + highYInt * row;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
                for (int l = lowXInt + 1; l < highXInt; ++l) {
                    temp += components;
                    for (int k = 0; k < components; ++k) {
                        totals[k] += temp[k] * yPercent;
                    }
                }
                temp += components;
                percent = yPercent * highXFloat;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }

                // Its first and last columns between.
                for (int m = lowYInt + 1; m < highYInt; ++m) {
                    left += row;
                    right += row;
                    for (int k = 0; k < components; ++k) {
                        totals[k] += left[k] * (1 - lowXFloat) + right[k] * highXFloat;
                    }
                }
            } else if (highYInt > lowYInt) {
                // A box within one input column.
                const float xPercent = highXFloat - lowXFloat;
                float percent = (1 - lowYFloat) * xPercent;
                const std::uint8_t* temp = data + xIndex + lowYInt * row;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
                for (int m = lowYInt + 1; m < highYInt; ++m) {
                    temp += row;
                    for (int k = 0; k < components; ++k) {
                        totals[k] += temp[k] * xPercent;
                    }
                }
                percent = xPercent * highYFloat;
                temp += row;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
            } else if (highXInt > lowXInt) {
                // A box within one input row.
                const float yPercent = highYFloat - lowYFloat;
                float percent = (1 - lowXFloat) * yPercent;
                const std::uint8_t* temp = data + xIndex + lowYInt * row;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
                for (int l = lowXInt + 1; l < highXInt; ++l) {
                    temp += components;
                    for (int k = 0; k < components; ++k) {
                        totals[k] += temp[k] * yPercent;
                    }
                }
                temp += components;
                percent = yPercent * highXFloat;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
            } else {
                // A box within one input pixel.
                const float percent = (highYFloat - lowYFloat) * (highXFloat - lowXFloat);
                const std::uint8_t* temp = data + xIndex + lowYInt * row;
                for (int k = 0; k < components; ++k) {
                    totals[k] += temp[k] * percent;
                }
            }

            // The pixels wholly inside the box.
            const std::uint8_t* rowStart = data + xIndex + components + (lowYInt + 1) * row;
            for (int m = lowYInt + 1; m < highYInt; ++m) {
                const std::uint8_t* temp = rowStart;
                for (int l = lowXInt + 1; l < highXInt; ++l) {
                    for (int k = 0; k < components; ++k) {
                        totals[k] += temp[k];
                    }
                    temp += components;
                }
                rowStart += row;
            }

            std::uint8_t* out = scaled.bytes.data() + (j + i * width) * components;
            for (int k = 0; k < components; ++k) {
                out[k] = static_cast<std::uint8_t>(totals[k] / area); // truncated
            }

            lowXInt = highXInt;
            lowXFloat = highXFloat;
            highXInt += convXInt;
            highXFloat += convXFloat;
            // Strictly more than 1: a fraction that reaches exactly 1 stays a fraction.
            if (highXFloat > 1) {
                highXFloat -= 1.0f;
                highXInt++;
            }
            // Rounding can carry the box past the right edge: it moves back inside.
            if (highXInt > widthIn - 1) {
                const int delta = highXInt - widthIn + 1;
                lowXInt -= delta;
                highXInt -= delta;
            }
        }
        lowYInt = highYInt;
        lowYFloat = highYFloat;
        highYInt += convYInt;
        highYFloat += convYFloat;
        if (highYFloat > 1) {
            highYFloat -= 1.0f;
            highYInt++;
        }
    }
    return scaled;
}

std::vector<MipmapPicture> MipmapChain(const MipmapPicture& picture, int limit) {
    int width = NearestPowerOfTwo(picture.width);
    int height = NearestPowerOfTwo(picture.height);
    width = width < limit ? width : limit;
    height = height < limit ? height : limit;
    std::vector<MipmapPicture> chain;
    if (width == picture.width && height == picture.height) {
        chain.push_back(picture);
    } else {
        chain.push_back(ScalePicture(picture, width, height));
    }
    while (chain.back().width > 1 || chain.back().height > 1) {
        chain.push_back(HalvePicture(chain.back()));
    }
    return chain;
}

namespace {

int ComponentsOf(GLenum format) {
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_LUMINANCE:
    case GL_ALPHA:
        return 1;
    default:
        return 0;
    }
}

} // namespace

GLint BuildMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const void* data) {
    const int components = ComponentsOf(format);
    if (components == 0 || type != GL_UNSIGNED_BYTE) {
        return GLU_INVALID_ENUM;
    }
    if (width < 1 || height < 1) {
        return GLU_INVALID_VALUE;
    }
    // The caller's rows start on GL_UNPACK_ALIGNMENT boundaries; ours are packed.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const std::size_t packedRow = static_cast<std::size_t>(width) * components;
    const std::size_t callerRow = (packedRow + alignment - 1) / alignment * alignment;
    MipmapPicture picture{width, height, components, {}};
    picture.bytes.resize(packedRow * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(picture.bytes.data() + y * packedRow,
                    static_cast<const std::uint8_t*>(data) + y * callerRow, packedRow);
    }
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (limit < 1) {
        limit = 1;
    }
    const std::vector<MipmapPicture> chain = MipmapChain(picture, limit);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const MipmapPicture& each = chain[level];
        glTexImage2D(target, static_cast<GLint>(level), internalFormat, each.width, each.height, 0,
                     format, type, each.bytes.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return 0;
}
