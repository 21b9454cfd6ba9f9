// The image facility and its BMP reader, which trusts nothing in the file: every
// size is checked in 64-bit arithmetic before anything is indexed or written. A file is
// read header first, then only the rows the buffer holds, so that reading it costs what
// the buffer can show, whatever the file's size.
#include "formats/image.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>

#include "formats/file_read.h"

namespace {

constexpr std::uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
constexpr std::uint64_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t OPAQUE = 0xFF000000;
// Everything the headers can ask for lies in the first bytes: the largest information
// header, then the largest colour table (the masks after a 40-byte header come only
// without one).
constexpr std::size_t HEAD_BYTES = FILE_HEADER_SIZE + 124 + 256 * 4;
// The most pixel data a file is read in at once.
constexpr std::uint64_t WINDOW_BYTES = 64 * 1024;

// Where the reader's bytes come from: a whole file held in memory, or an opened file
// read through a window of a few rows.
struct BmpSource {
    std::span<const std::uint8_t> bytes; // the whole file, when file is null
    OpenedFile* file;
    std::uint64_t size;
    std::uint8_t* window;
    std::uint64_t windowCapacity;
    std::uint64_t windowStart;
    std::uint64_t windowLength;
    bool readFailed; // a read of the pixel data failed: the file ends there for the reader
};

// Reads up to size bytes at offset, on through short reads; the count read, or -1.
std::int64_t ReadFully(OpenedFile& file, std::uint64_t offset, std::uint8_t* buffer,
                       std::uint64_t size) {
    std::uint64_t filled = 0;
    while (filled < size) {
        const std::int64_t got = ReadFileAt(file, offset + filled, buffer + filled,
                                            static_cast<std::size_t>(size - filled));
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(filled);
}

// The count bytes at offset, read ahead up to end when the window is refilled; null when
// the file no longer holds them.
const std::uint8_t* SourceBytes(BmpSource& source, std::uint64_t offset, std::uint64_t count,
                                std::uint64_t end) {
    if (source.file == nullptr) {
        return source.bytes.data() + offset;
    }
    if (offset >= source.windowStart &&
        offset + count <= source.windowStart + source.windowLength) {
        return source.window + (offset - source.windowStart);
    }
    const std::uint64_t length = std::min(source.windowCapacity, end - offset);
    const std::int64_t got = ReadFully(*source.file, offset, source.window, length);
    source.readFailed = source.readFailed || got < 0;
    source.windowStart = offset;
    source.windowLength = got > 0 ? static_cast<std::uint64_t>(got) : 0;
    return source.windowLength >= count ? source.window : nullptr;
}

// One colour channel of a bit-field pixel: mask it, shift it down to at most 8
// bits, and widen it through the table.
struct BitChannel {
    std::uint32_t mask;
    int shift;
    std::uint8_t widen[256];
};

// The headers as written; read before any of them is checked, so that a report can
// say what a refused file holds.
struct BmpHeader {
    std::uint64_t dataOffset;
    std::uint32_t headerSize;
    std::int64_t width;
    std::int64_t height; // negative for top-down
    std::uint32_t planes;
    std::uint32_t bitsPerPixel;
    std::uint32_t compression;
    std::uint32_t coloursUsed;
};

// What the headers of one file say, once they have passed every check.
struct BmpLayout {
    std::int64_t width;
    std::int64_t height; // rows of the picture, always positive
    bool topDown;
    int bitsPerPixel;
    bool bitFields; // 16 and 32 bits per pixel through the masks
    std::uint64_t dataOffset;
    std::uint64_t rowBytes; // bytes of pixels per file row
    std::uint64_t stride;   // bytes per file row, padding included
    std::int64_t completeRows;
    std::uint32_t paletteEntries;
    std::uint32_t palette[256];
    std::uint32_t masks[3]; // red, green, blue, as the file gives them
    BitChannel red, green, blue, alpha;
    // Every bit of a bit-field pixel lands in at most one bit of the result, so the
    // pixel is the OR of what each of its bytes gives on its own.
    std::uint32_t byteColours[4][256];
    // Where each bit of a 32-bit pixel stays in its place or is dropped (masks of whole
    // bytes, as most files have), the pixel is (raw AND keptBits) OR fixedBits.
    bool bitsInPlace;
    std::uint32_t keptBits, fixedBits;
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

std::uint32_t ComposeBitFields(std::uint32_t raw, const BmpLayout& layout) {
    return std::uint32_t(layout.alpha.widen[(raw & layout.alpha.mask) >> layout.alpha.shift])
               << 24 |
           std::uint32_t(layout.red.widen[(raw & layout.red.mask) >> layout.red.shift]) << 16 |
           std::uint32_t(layout.green.widen[(raw & layout.green.mask) >> layout.green.shift]) << 8 |
           std::uint32_t(layout.blue.widen[(raw & layout.blue.mask) >> layout.blue.shift]);
}

// The signature and both headers, as far as the file of size bytes holds them; head is
// its first HEAD_BYTES (or all of it).
BmpProblem ReadBmpHeader(std::span<const std::uint8_t> file, std::uint64_t size,
                         BmpHeader& header) {
    if (size < 2 || file[0] != 'B' || file[1] != 'M') {
        return BmpProblem::NotBmp;
    }
    if (size < FILE_HEADER_SIZE + 4) {
        return BmpProblem::HeaderCutShort;
    }
    header.dataOffset = ReadU32(&file[10]);
    header.headerSize = ReadU32(&file[14]);
    if (header.headerSize != 12 && header.headerSize != 40 && header.headerSize != 56 &&
        header.headerSize != 108 && header.headerSize != 124) {
        return BmpProblem::HeaderSizeUnsupported;
    }
    if (size < FILE_HEADER_SIZE + header.headerSize) {
        return BmpProblem::HeaderCutShort;
    }
    const std::uint8_t* info = &file[FILE_HEADER_SIZE];
    if (header.headerSize == 12) {
        header.width = ReadU16(info + 4);
        header.height = ReadU16(info + 6);
        header.planes = ReadU16(info + 8);
        header.bitsPerPixel = ReadU16(info + 10);
        header.compression = BI_RGB;
        header.coloursUsed = 0;
    } else {
        header.width = ReadI32(info + 4);
        header.height = ReadI32(info + 8);
        header.planes = ReadU16(info + 12);
        header.bitsPerPixel = ReadU16(info + 14);
        header.compression = ReadU32(info + 16);
        header.coloursUsed = ReadU32(info + 32);
    }
    return BmpProblem::None;
}

// The limits of the kinds we read.
BmpProblem CheckBmpHeader(const BmpHeader& header) {
    if (header.planes > 1) {
        return BmpProblem::TooManyPlanes;
    }
    if (header.width <= 0) {
        return BmpProblem::WidthNotPositive;
    }
    if (header.height == 0) {
        return BmpProblem::HeightZero;
    }
    const std::uint32_t bits = header.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return BmpProblem::BitDepthUnsupported;
    }
    // Top-down files exist only without compression or with bit-field masks, which
    // are the only two kinds taken here.
    if (header.compression != BI_RGB && header.compression != BI_BITFIELDS) {
        return BmpProblem::CompressionUnsupported;
    }
    if (header.compression == BI_BITFIELDS && bits != 16 && bits != 32) {
        return BmpProblem::BitFieldsAtDepth;
    }
    return BmpProblem::None;
}

// From checked headers: masks, colour table, row sizes and how many rows the file holds.
BmpProblem ReadBmpLayout(std::span<const std::uint8_t> file, std::uint64_t size,
                         const BmpHeader& header, BmpLayout& layout) {
    const std::uint8_t* info = &file[FILE_HEADER_SIZE];
    layout.width = header.width;
    layout.masks[0] = layout.masks[1] = layout.masks[2] = 0;
    layout.topDown = header.height < 0;
    layout.height = header.height < 0 ? -header.height : header.height;
    layout.bitsPerPixel = static_cast<int>(header.bitsPerPixel);
    layout.dataOffset = header.dataOffset;
    layout.bitFields = header.bitsPerPixel == 16 ||
                       (header.bitsPerPixel == 32 && header.compression == BI_BITFIELDS);

    std::uint64_t tableStart = FILE_HEADER_SIZE + header.headerSize;
    if (header.compression == BI_BITFIELDS) {
        const std::uint8_t* masks = info + 40; // inside the header from 56 bytes on
        if (header.headerSize == 40) {
            // After a 40-byte header the three masks follow it.
            if (size < tableStart + 12) {
                return BmpProblem::MasksCutShort;
            }
            masks = &file[tableStart];
            tableStart += 12;
        }
        std::uint32_t alphaMask = header.headerSize >= 56 ? ReadU32(info + 52) : 0;
        for (int i = 0; i < 3; ++i) {
            layout.masks[i] = ReadU32(masks + 4 * i);
        }
        SetUpChannel(layout.red, ReadU32(masks), 0);
        SetUpChannel(layout.green, ReadU32(masks + 4), 0);
        SetUpChannel(layout.blue, ReadU32(masks + 8), 0);
        SetUpChannel(layout.alpha, alphaMask, 0xFF);
    } else if (header.bitsPerPixel == 16) {
        layout.masks[0] = 0x7C00;
        layout.masks[1] = 0x03E0;
        layout.masks[2] = 0x001F;
        SetUpChannel(layout.red, 0x7C00, 0);
        SetUpChannel(layout.green, 0x03E0, 0);
        SetUpChannel(layout.blue, 0x001F, 0);
        SetUpChannel(layout.alpha, 0, 0xFF);
    }
    layout.bitsInPlace = false;
    layout.keptBits = 0;
    layout.fixedBits = 0;
    if (layout.bitFields) {
        for (int i = 0; i < 4; ++i) {
            for (std::uint32_t value = 0; value < 256; ++value) {
                layout.byteColours[i][value] = ComposeBitFields(value << (8 * i), layout);
            }
        }
        layout.bitsInPlace = header.bitsPerPixel == 32;
        layout.fixedBits = layout.byteColours[0][0];
        for (int bit = 0; layout.bitsInPlace && bit < 32; ++bit) {
            const std::uint32_t alone = layout.byteColours[bit / 8][1u << (bit % 8)];
            if (alone == (layout.fixedBits | 1u << bit)) {
                layout.keptBits |= 1u << bit;
            } else if (alone != layout.fixedBits) {
                layout.bitsInPlace = false;
            }
        }
    }

    layout.paletteEntries = 0;
    if (header.bitsPerPixel <= 8) {
        // The colour table holds at most 2^bits entries and ends where the pixel
        // data or the file does; an index past it reads as opaque black.
        std::uint64_t entrySize = header.headerSize == 12 ? 3 : 4;
        std::uint64_t count = 1u << header.bitsPerPixel;
        if (header.coloursUsed != 0 && header.coloursUsed < count) {
            count = header.coloursUsed;
        }
        std::uint64_t tableEnd = std::min(header.dataOffset, size);
        std::uint64_t fits = tableEnd > tableStart ? (tableEnd - tableStart) / entrySize : 0;
        count = std::min(count, fits);
        std::fill_n(layout.palette, 256, OPAQUE);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = &file[tableStart + i * entrySize];
            layout.palette[i] = OPAQUE | std::uint32_t(entry[2]) << 16 |
                                std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[0]);
        }
        layout.paletteEntries = static_cast<std::uint32_t>(count);
    }

    // width < 2^31 and at most 32 bits per pixel: a row is below 2^34 bytes.
    std::uint64_t rowBits = static_cast<std::uint64_t>(header.width) * header.bitsPerPixel;
    layout.rowBytes = (rowBits + 7) / 8;
    layout.stride = (rowBits + 31) / 32 * 4;
    // Divided, not multiplied: height times stride can pass 2^64. The last row needs
    // no padding.
    std::uint64_t available = header.dataOffset < size ? size - header.dataOffset : 0;
    std::uint64_t complete =
        available < layout.rowBytes ? 0 : (available - layout.rowBytes) / layout.stride + 1;
    layout.completeRows =
        static_cast<std::int64_t>(std::min<std::uint64_t>(complete, layout.height));
    return BmpProblem::None;
}

// The pixel data a whole picture needs, at most 2^64 - 1.
std::uint64_t BytesNeeded(const BmpLayout& layout) {
    const std::uint64_t rowsBefore = static_cast<std::uint64_t>(layout.height) - 1;
    const std::uint64_t most = UINT64_MAX - layout.dataOffset - layout.rowBytes;
    if (rowsBefore > most / layout.stride) {
        return UINT64_MAX;
    }
    return layout.dataOffset + rowsBefore * layout.stride + layout.rowBytes;
}

int ResultOf(BmpProblem problem) {
    switch (problem) {
    case BmpProblem::None:
        return BMP_LOADED;
    case BmpProblem::CannotOpen:
    case BmpProblem::ReadFailed:
    case BmpProblem::OutOfMemory:
        return BMP_CANNOT_OPEN;
    case BmpProblem::HeaderSizeUnsupported:
    case BmpProblem::BitDepthUnsupported:
    case BmpProblem::CompressionUnsupported:
    case BmpProblem::BitFieldsAtDepth:
        return BMP_UNSUPPORTED;
    case BmpProblem::PixelDataCutShort:
        return BMP_TRUNCATED;
    default:
        return BMP_BAD_HEADER;
    }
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

void ConvertRowBits16(const std::uint8_t* row, int count, const BmpLayout& layout,
                      std::uint32_t* out) {
    const auto& colours = layout.byteColours;
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 2 * x;
        out[x] = colours[0][p[0]] | colours[1][p[1]];
    }
}

void ConvertRowBitsInPlace32(const std::uint8_t* row, int count, const BmpLayout& layout,
                             std::uint32_t* out) {
    const std::uint32_t kept = layout.keptBits, fixed = layout.fixedBits;
    for (int x = 0; x < count; ++x) {
        out[x] = (ReadU32(row + 4 * x) & kept) | fixed;
    }
}

void ConvertRowBits32(const std::uint8_t* row, int count, const BmpLayout& layout,
                      std::uint32_t* out) {
    const auto& colours = layout.byteColours;
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = row + 4 * x;
        out[x] = colours[0][p[0]] | colours[1][p[1]] | colours[2][p[2]] | colours[3][p[3]];
    }
}

// The buffer rows a picture reaches: columns of rows firstRow to endRow - 1. Picture
// row y lands in buffer row y; only complete file rows are stored. In a bottom-up file
// the complete rows are the bottom ones of the picture.
struct StoredArea {
    int columns;
    std::int64_t firstRow;
    std::int64_t endRow;
    std::uint64_t indicesPastPalette; // of the pixels stored
};

StoredArea AreaToStore(const BmpLayout& layout, const ImageBuffer* image) {
    StoredArea area{};
    area.columns = static_cast<int>(std::min<std::int64_t>(layout.width, image->width));
    area.firstRow = layout.topDown ? 0 : layout.height - layout.completeRows;
    area.endRow = layout.topDown ? layout.completeRows : layout.height;
    area.endRow = std::min<std::int64_t>(area.endRow, image->height);
    return area;
}

// Palette indices of a row at or past the entries the table holds, which read as black.
std::uint64_t CountIndicesPast(const std::uint8_t* row, int count, int bits,
                               std::uint32_t entries) {
    std::uint64_t past = 0;
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < count; ++x) {
        const int shift = bits * (perByte - 1 - x % perByte);
        past += ((row[x / perByte] >> shift) & mask) >= entries ? 1 : 0;
    }
    return past;
}

// Bytes of a file row that the stored columns use.
std::uint64_t BytesUsed(const BmpLayout& layout, const StoredArea& area) {
    return (static_cast<std::uint64_t>(area.columns) * layout.bitsPerPixel + 7) / 8;
}

// The window a file is read through: a run of rows at once where the bytes between the
// used parts of two rows are few (no more than a row uses, or a page), else one row's
// used bytes at a time; never more than WINDOW_BYTES unless a single row needs more.
std::uint64_t WindowCapacity(const BmpLayout& layout, const StoredArea& area) {
    const std::uint64_t used = BytesUsed(layout, area);
    const std::uint64_t rows = static_cast<std::uint64_t>(area.endRow - area.firstRow);
    if (layout.stride - used > std::max<std::uint64_t>(used, 4096)) {
        return used;
    }
    const std::uint64_t span = (rows - 1) * layout.stride + used;
    return std::max(used, std::min(span, WINDOW_BYTES));
}

// Stores the area's rows in the order the file holds them; the area shrinks to the rows
// stored when the file no longer holds what its size promised.
void StoreRows(BmpSource& source, const BmpLayout& layout, ImageBuffer* image, StoredArea& area) {
    const std::uint64_t used = BytesUsed(layout, area);
    const std::int64_t rows = area.endRow - area.firstRow;
    const std::int64_t firstFileRow = layout.topDown ? area.firstRow : layout.height - area.endRow;
    const std::uint64_t end = layout.dataOffset +
                              static_cast<std::uint64_t>(firstFileRow + rows - 1) * layout.stride +
                              used;
    for (std::int64_t k = 0; k < rows; ++k) {
        const std::int64_t fileRow = firstFileRow + k;
        const std::int64_t y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
        const std::uint8_t* row = SourceBytes(
            source, layout.dataOffset + static_cast<std::uint64_t>(fileRow) * layout.stride, used,
            end);
        if (row == nullptr) {
            if (layout.topDown) {
                area.endRow = y;
            } else {
                area.firstRow = y + 1;
            }
            return;
        }
        std::uint32_t* out = image->pixels + y * image->width;
        const int columns = area.columns;
        // Counted only where the table is short of what the depth can index.
        if (layout.bitsPerPixel <= 8 && layout.paletteEntries < (1u << layout.bitsPerPixel)) {
            area.indicesPastPalette +=
                CountIndicesPast(row, columns, layout.bitsPerPixel, layout.paletteEntries);
        }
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
            if (layout.bitsInPlace) {
                ConvertRowBitsInPlace32(row, columns, layout, out);
            } else if (layout.bitFields) {
                ConvertRowBits32(row, columns, layout, out);
            } else {
                ConvertRow32(row, columns, out);
            }
            break;
        }
    }
}

void NoteHeader(BmpReport& report, const BmpHeader& header) {
    report.headerSize = header.headerSize;
    report.dataOffset = header.dataOffset;
    report.width = header.width;
    report.height = header.height;
    report.planes = header.planes;
    report.bitsPerPixel = header.bitsPerPixel;
    report.compression = header.compression;
    report.coloursUsed = header.coloursUsed;
    report.topDown = header.height < 0;
}

// Fills the report once the reading is over; nothing of it is known before.
int Finish(BmpReport* report, BmpProblem problem) {
    const int result = ResultOf(problem);
    if (report) {
        report->problem = problem;
        report->result = result;
    }
    return result;
}

// The reader on a source whose first bytes (HEAD_BYTES, or the whole file) are head.
int LoadBmp(BmpSource& source, std::span<const std::uint8_t> head, ImageBuffer* image,
            BmpReport* report) {
    if (report) {
        *report = BmpReport{};
        report->opened = true;
        report->fileSize = source.size;
    }
    // Every check comes before the buffer is touched: a refused file leaves it as it was.
    BmpHeader header{};
    BmpProblem problem = ReadBmpHeader(head, source.size, header);
    if (problem == BmpProblem::NotBmp && source.size == 0) {
        problem = BmpProblem::Empty;
    }
    if (problem == BmpProblem::NotBmp && report) {
        report->content =
            ContentOf(std::string_view(reinterpret_cast<const char*>(head.data()),
                                       std::min<std::size_t>(head.size(), CONTENT_START_BYTES)));
    }
    const bool headerRead = problem == BmpProblem::None;
    if (headerRead) {
        problem = CheckBmpHeader(header);
    }
    if (report) {
        report->headerRead = headerRead;
        NoteHeader(*report, header); // what was read of it; the rest is 0
    }
    BmpLayout layout;
    if (problem == BmpProblem::None) {
        problem = ReadBmpLayout(head, source.size, header, layout);
    }
    if (problem != BmpProblem::None) {
        return Finish(report, problem);
    }

    StoredArea area = AreaToStore(layout, image);
    const bool storesRows = area.endRow > area.firstRow && area.columns > 0;
    std::unique_ptr<std::uint8_t[]> window;
    if (storesRows && source.file != nullptr) {
        // Taken before the buffer is touched: without it the file reads as unreadable.
        source.windowCapacity = WindowCapacity(layout, area);
        window.reset(new (std::nothrow) std::uint8_t[source.windowCapacity]);
        if (window == nullptr) {
            if (report) {
                *report = BmpReport{};
                report->opened = true;
                report->systemError = ENOMEM;
            }
            return Finish(report, BmpProblem::OutOfMemory);
        }
        source.window = window.get();
    }
    bool cutShort = layout.completeRows < layout.height;
    if (storesRows) {
        const std::int64_t rowsWanted = area.endRow - area.firstRow;
        StoreRows(source, layout, image, area);
        cutShort = cutShort || area.endRow - area.firstRow < rowsWanted;
    }
    if (report) {
        report->paletteEntries = layout.paletteEntries;
        std::copy_n(layout.masks, 3, report->masks);
        report->indicesPastPalette = area.indicesPastPalette;
        report->pixelReadFailed = source.readFailed;
        report->systemError = source.readFailed && source.file ? source.file->error : 0;
        report->rowsInFile = layout.completeRows;
        report->bytesMissing =
            cutShort ? BytesNeeded(layout) - std::min(BytesNeeded(layout), source.size) : 0;
        if (area.endRow > area.firstRow && area.columns > 0) {
            report->columnsStored = area.columns;
            report->firstRowStored = static_cast<int>(area.firstRow);
            report->rowsStored = static_cast<int>(area.endRow - area.firstRow);
        }
    }
    return Finish(report, cutShort ? BmpProblem::PixelDataCutShort : BmpProblem::None);
}

} // namespace

int LoadBmpFromBytes(std::span<const std::uint8_t> file, ImageBuffer* image, BmpReport* report) {
    BmpSource source{};
    source.bytes = file;
    source.size = file.size();
    return LoadBmp(source, file, image, report);
}

int LoadBmpFromPath(const std::string& path, ImageBuffer* image, BmpReport* report) {
    OpenedFile file{};
    std::uint8_t head[HEAD_BYTES];
    std::int64_t got = -1;
    if (OpenFileForReading(path, file)) {
        // Asked for whatever the size: a file that the system measures as 0 bytes may
        // still hold bytes (or fail when it is read, as /proc/self/mem does).
        got = ReadFully(file, 0, head, HEAD_BYTES);
    }
    if (got < 0) {
        // Not opened, or opened and its first read failed: the system says why.
        const bool opened = file.handle != -1;
        CloseFile(file);
        if (report) {
            *report = BmpReport{};
            report->opened = opened;
            report->systemError = file.error;
        }
        return Finish(report, opened ? BmpProblem::ReadFailed : BmpProblem::CannotOpen);
    }
    BmpSource source{};
    source.file = &file;
    // A file that turns out shorter than it was measured ends where its bytes did.
    source.size = static_cast<std::uint64_t>(got) < HEAD_BYTES
                      ? static_cast<std::uint64_t>(got)
                      : std::max<std::uint64_t>(file.size, HEAD_BYTES);
    const int result = LoadBmp(
        source, std::span<const std::uint8_t>(head, static_cast<std::size_t>(got)), image, report);
    CloseFile(file);
    return result;
}

int LoadBmpImage(const std::string& path, ImageBuffer* image) {
    return LoadBmpFromPath(path, image, nullptr);
}

// What CreateImage gives when memory for the buffer cannot be had: no pixels, so that
// loading stores nothing and every pixel reads as outside.
ImageBuffer noImage{0, 0, nullptr};

ImageBuffer* CreateImage(int width, int height, std::optional<std::uint32_t> fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint32_t* pixels = new (std::nothrow) std::uint32_t[count];
    ImageBuffer* image = pixels ? new (std::nothrow) ImageBuffer{width, height, pixels} : nullptr;
    if (image == nullptr) {
        delete[] pixels;
        return &noImage;
    }
    std::fill_n(image->pixels, count, fill.value_or(NO_COLOUR_FILL));
    return image;
}

std::uint32_t ReadImagePixel(const ImageBuffer* image, int x, int y) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) {
        return 0xFFFFFFFF;
    }
    return image->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                         static_cast<std::size_t>(x)];
}

void DestroyImage(ImageBuffer* image) {
    if (image == nullptr || image == &noImage) {
        return;
    }
    delete[] image->pixels;
    delete image;
}
