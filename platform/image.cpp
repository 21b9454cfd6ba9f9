// The image facility and its BMP reader, which trusts nothing in the file: every
// size is checked in 64-bit arithmetic before anything is indexed or written.
#include "platform/image.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>

#include "platform/file_read.h"

namespace {

constexpr std::uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
constexpr std::uint64_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t OPAQUE = 0xFF000000;

// One colour channel of a bit-field pixel: mask it, shift it down to at most 8
// bits, and widen it through the table.
struct BitChannel {
    std::uint32_t mask;
    int shift;
    std::uint8_t widen[256];
};

// What the headers of one file say, once they have passed every check.
struct BmpLayout {
    std::int64_t width;
    std::int64_t height; // rows of the picture, always positive
    bool topDown;
    int bitsPerPixel;
    bool bitFields; // 16 and 32 bits per pixel through the masks
    std::uint64_t dataOffset;
    std::uint64_t stride; // bytes per file row, padding included
    std::int64_t completeRows;
    std::uint32_t palette[256];
    BitChannel red, green, blue, alpha;
};

std::uint32_t ReadU16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::int32_t ReadI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(ReadU32(p));
}

// A channel narrower than 8 bits repeats its bits from the top down (5 bits abcde
// give abcdeabc); a wider one keeps its high 8 bits. A zero mask reads as
// emptyValue.
void SetUpChannel(BitChannel& channel, std::uint32_t mask, std::uint8_t emptyValue) {
    channel.mask = mask;
    channel.shift = 0;
    std::fill_n(channel.widen, 256, std::uint8_t(0));
    if (mask == 0) {
        channel.widen[0] = emptyValue;
        return;
    }
    int low = std::countr_zero(mask);
    int bits = 32 - std::countl_zero(mask) - low;
    int kept = std::min(bits, 8);
    channel.shift = low + (bits - kept);
    for (std::uint32_t v = 0; v < (1u << kept); ++v) {
        std::uint32_t wide = 0;
        for (int position = 8 - kept; position > -kept; position -= kept) {
            wide |= position >= 0 ? v << position : v >> -position;
        }
        channel.widen[v] = static_cast<std::uint8_t>(wide);
    }
}

// Checks the headers against the kinds we read and fills the layout; 0 or an error.
int ReadBmpLayout(const std::uint8_t* file, std::uint64_t size, BmpLayout& layout) {
    if (size < FILE_HEADER_SIZE + 4 || file[0] != 'B' || file[1] != 'M') {
        return BMP_BAD_HEADER;
    }
    std::uint64_t dataOffset = ReadU32(file + 10);
    std::uint32_t headerSize = ReadU32(file + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        return BMP_UNSUPPORTED;
    }
    if (size < FILE_HEADER_SIZE + headerSize) {
        return BMP_BAD_HEADER;
    }
    const std::uint8_t* info = file + FILE_HEADER_SIZE;
    std::int64_t width, height;
    std::uint32_t planes, bitsPerPixel, compression, coloursUsed;
    if (headerSize == 12) {
        width = ReadU16(info + 4);
        height = ReadU16(info + 6);
        planes = ReadU16(info + 8);
        bitsPerPixel = ReadU16(info + 10);
        compression = BI_RGB;
        coloursUsed = 0;
    } else {
        width = ReadI32(info + 4);
        height = ReadI32(info + 8);
        planes = ReadU16(info + 12);
        bitsPerPixel = ReadU16(info + 14);
        compression = ReadU32(info + 16);
        coloursUsed = ReadU32(info + 32);
    }
    if (planes > 1 || width <= 0 || height == 0) {
        return BMP_BAD_HEADER;
    }
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 &&
        bitsPerPixel != 24 && bitsPerPixel != 32) {
        return BMP_UNSUPPORTED;
    }
    // Top-down files exist only without compression or with bit-field masks, which
    // are the only two kinds taken here.
    if (compression != BI_RGB && compression != BI_BITFIELDS) {
        return BMP_UNSUPPORTED;
    }
    if (compression == BI_BITFIELDS && bitsPerPixel != 16 && bitsPerPixel != 32) {
        return BMP_UNSUPPORTED;
    }

    layout.width = width;
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    layout.bitsPerPixel = static_cast<int>(bitsPerPixel);
    layout.dataOffset = dataOffset;
    layout.bitFields = bitsPerPixel == 16 || (bitsPerPixel == 32 && compression == BI_BITFIELDS);

    std::uint64_t tableStart = FILE_HEADER_SIZE + headerSize;
    if (compression == BI_BITFIELDS) {
        const std::uint8_t* masks = info + 40; // inside the header from 56 bytes on
        if (headerSize == 40) {
            // After a 40-byte header the three masks follow it.
            if (size < tableStart + 12) {
                return BMP_BAD_HEADER;
            }
            masks = file + tableStart;
            tableStart += 12;
        }
        std::uint32_t alphaMask = headerSize >= 56 ? ReadU32(info + 52) : 0;
        SetUpChannel(layout.red, ReadU32(masks), 0);
        SetUpChannel(layout.green, ReadU32(masks + 4), 0);
        SetUpChannel(layout.blue, ReadU32(masks + 8), 0);
        SetUpChannel(layout.alpha, alphaMask, 0xFF);
    } else if (bitsPerPixel == 16) {
        SetUpChannel(layout.red, 0x7C00, 0);
        SetUpChannel(layout.green, 0x03E0, 0);
        SetUpChannel(layout.blue, 0x001F, 0);
        SetUpChannel(layout.alpha, 0, 0xFF);
    }

    if (bitsPerPixel <= 8) {
        // The colour table holds at most 2^bits entries and ends where the pixel
        // data or the file does; an index past it reads as opaque black.
        std::uint64_t entrySize = headerSize == 12 ? 3 : 4;
        std::uint64_t count = 1u << bitsPerPixel;
        if (coloursUsed != 0 && coloursUsed < count) {
            count = coloursUsed;
        }
        std::uint64_t tableEnd = std::min(dataOffset, size);
        std::uint64_t fits = tableEnd > tableStart ? (tableEnd - tableStart) / entrySize : 0;
        count = std::min(count, fits);
        std::fill_n(layout.palette, 256, OPAQUE);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = file + tableStart + i * entrySize;
            layout.palette[i] = OPAQUE | std::uint32_t(entry[2]) << 16 |
                                std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[0]);
        }
    }

    // width < 2^31 and at most 32 bits per pixel: a row is below 2^34 bytes.
    std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bitsPerPixel;
    std::uint64_t rowBytes = (rowBits + 7) / 8;
    layout.stride = (rowBits + 31) / 32 * 4;
    // Divided, not multiplied: height times stride can pass 2^64.
    std::uint64_t available = dataOffset < size ? size - dataOffset : 0;
    std::uint64_t complete = available < rowBytes ? 0 : (available - rowBytes) / layout.stride + 1;
    layout.completeRows =
        static_cast<std::int64_t>(std::min<std::uint64_t>(complete, layout.height));
    return BMP_LOADED;
}

void ConvertRow1(const std::uint8_t* row, int count, const std::uint32_t* palette,
                 std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    }
}

void ConvertRow4(const std::uint8_t* row, int count, const std::uint32_t* palette,
                 std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    }
}

void ConvertRow8(const std::uint8_t* row, int count, const std::uint32_t* palette,
                 std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        out[x] = palette[row[x]];
    }
}

void ConvertRow24(const std::uint8_t* row, int count, std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 3 * x;
        out[x] = OPAQUE | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
}

// Bytes blue, green, red, alpha are exactly 0xAARRGGBB read little-endian.
void ConvertRow32(const std::uint8_t* row, int count, std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        out[x] = ReadU32(row + 4 * x);
    }
}

std::uint32_t ComposeBitFields(std::uint32_t raw, const BmpLayout& layout) {
    return std::uint32_t(layout.alpha.widen[(raw & layout.alpha.mask) >> layout.alpha.shift])
               << 24 |
           std::uint32_t(layout.red.widen[(raw & layout.red.mask) >> layout.red.shift]) << 16 |
           std::uint32_t(layout.green.widen[(raw & layout.green.mask) >> layout.green.shift]) << 8 |
           std::uint32_t(layout.blue.widen[(raw & layout.blue.mask) >> layout.blue.shift]);
}

void ConvertRowBits16(const std::uint8_t* row, int count, const BmpLayout& layout,
                      std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        out[x] = ComposeBitFields(ReadU16(row + 2 * x), layout);
    }
}

void ConvertRowBits32(const std::uint8_t* row, int count, const BmpLayout& layout,
                      std::uint32_t* out) {
    for (int x = 0; x < count; ++x) {
        out[x] = ComposeBitFields(ReadU32(row + 4 * x), layout);
    }
}

} // namespace

ImageBuffer* CreateImage(int width, int height, std::optional<std::uint32_t> fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    ImageBuffer* image = new ImageBuffer{width, height, new std::uint32_t[count]};
    std::fill_n(image->pixels, count, fill.value_or(NO_COLOUR_FILL));
    return image;
}

int LoadBmpImage(const std::string& path, ImageBuffer* image) {
    FileBytes contents{};
    if (!ReadFileBytes(path, contents)) {
        return BMP_CANNOT_OPEN;
    }
    const std::uint8_t* file = reinterpret_cast<const std::uint8_t*>(contents.bytes.get());
    const std::uint64_t size = contents.size;
    BmpLayout layout;
    int result = ReadBmpLayout(file, size, layout);
    if (result != BMP_LOADED) {
        return result; // the buffer is untouched
    }

    // Picture row y lands in buffer row y; only complete file rows are stored. In a
    // bottom-up file the complete rows are the bottom ones of the picture.
    int columns = static_cast<int>(std::min<std::int64_t>(layout.width, image->width));
    std::int64_t firstRow = layout.topDown ? 0 : layout.height - layout.completeRows;
    std::int64_t endRow = layout.topDown ? layout.completeRows : layout.height;
    endRow = std::min<std::int64_t>(endRow, image->height);
    for (std::int64_t y = firstRow; y < endRow; ++y) {
        std::int64_t fileRow = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t* row =
            file + layout.dataOffset + static_cast<std::uint64_t>(fileRow) * layout.stride;
        std::uint32_t* out = image->pixels + y * image->width;
        switch (layout.bitsPerPixel) {
        case 1:
            ConvertRow1(row, columns, layout.palette, out);
            break;
        case 4:
            ConvertRow4(row, columns, layout.palette, out);
            break;
        case 8:
            ConvertRow8(row, columns, layout.palette, out);
            break;
        case 16:
            ConvertRowBits16(row, columns, layout, out);
            break;
        case 24:
            ConvertRow24(row, columns, out);
            break;
        default:
            if (layout.bitFields) {
                ConvertRowBits32(row, columns, layout, out);
            } else {
                ConvertRow32(row, columns, out);
            }
            break;
        }
    }
    return layout.completeRows < layout.height ? BMP_TRUNCATED : BMP_LOADED;
}

std::uint32_t ReadImagePixel(const ImageBuffer* image, int x, int y) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        return 0xFFFFFFFF;
    }
    return image->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                         static_cast<std::size_t>(x)];
}

void DestroyImage(ImageBuffer* image) {
    if (image == nullptr) {
        return;
    }
    delete[] image->pixels;
    delete image;
}
