// The image facility: 32-bit 0xAARRGGBB image buffers and our own BMP reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/file_content.h"

struct ImageBuffer {
    int width;
    int height;
    std::uint32_t* pixels; // row 0 at the top
};

// The colour of a new buffer when none is given: opaque magenta.
constexpr std::uint32_t NO_COLOUR_FILL = 0xFFFF00FF;

// Results of LoadBmpImage. Only BMP_TRUNCATED leaves anything in the buffer: the
// rows that the file completed.
constexpr int BMP_LOADED = 0;
constexpr int BMP_CANNOT_OPEN = 1; // missing, unreadable, or not a regular file
constexpr int BMP_BAD_HEADER = 2;  // not a BMP file, or its header is broken
constexpr int BMP_UNSUPPORTED = 3; // a BMP kind the reader does not take
constexpr int BMP_TRUNCATED = 4;   // the pixel data ends early

// Every pixel is fill, or 0xFFFF00FF when no colour is given. A negative size
// counts as 0.
ImageBuffer* CreateImage(int width, int height, std::optional<std::uint32_t> fill = std::nullopt);

// Loads a BMP file into the buffer's top-left corner; 0 when the picture was read.
int LoadBmpImage(const std::string& path, ImageBuffer* image);

// Why the BMP reader refused a file, or what cut its pixels short.
enum class BmpProblem {
    None,
    CannotOpen,             // missing, unreadable, or not a regular file (systemError: why)
    ReadFailed,             // opened, but reading its headers failed (systemError: why)
    OutOfMemory,            // the memory to read it through could not be had
    Empty,                  // 0 bytes
    NotBmp,                 // no "BM" signature (content: what it is instead, when known)
    HeaderCutShort,         // the file ends inside its headers
    HeaderSizeUnsupported,  // an information header of another size than 12, 40, 56, 108, 124
    TooManyPlanes,          // more than one plane
    WidthNotPositive,       // width 0 or negative
    HeightZero,             // height 0
    BitDepthUnsupported,    // bits per pixel other than 1, 4, 8, 16, 24, 32
    CompressionUnsupported, // run-length (1, 2), JPEG (4), PNG (5) or any other kind
    BitFieldsAtDepth,       // bit-field masks at a depth other than 16 or 32
    MasksCutShort,          // the file ends inside the masks that follow a 40-byte header
    PixelDataCutShort,      // the pixel data ends early: only the complete rows are stored
};

// What the BMP reader made of one file. Header fields are as written, and 0 where the
// file did not get that far (headerRead tells whether the information header was read).
struct BmpReport {
    bool opened;
    std::uint64_t fileSize;
    bool headerRead;
    std::uint32_t headerSize;
    std::uint64_t dataOffset;
    std::int64_t width;
    std::int64_t height; // negative when rows are stored top-down
    std::uint32_t planes;
    std::uint32_t bitsPerPixel;
    std::uint32_t compression;    // 0 none, 1 and 2 run-length, 3 bit-field masks, ...
    std::uint32_t coloursUsed;    // as declared; 0 means the whole table
    std::uint32_t paletteEntries; // colour table entries read from the file
    bool topDown;
    int result; // what LoadBmp... returned
    BmpProblem problem;
    std::int64_t rowsInFile;    // complete rows the pixel data holds
    std::uint64_t bytesMissing; // pixel data the file lacks when it is cut short
    // The buffer pixels that the picture wrote: columns 0 to columnsStored - 1 of rows
    // firstRowStored to firstRowStored + rowsStored - 1.
    int columnsStored;
    int firstRowStored;
    int rowsStored;
    int systemError;        // why it could not be opened or read, as an errno value
    bool pixelReadFailed;   // a read of its pixel data failed (systemError: why)
    FileContent content;    // what the first bytes say it is, when another program's
    std::uint32_t masks[3]; // red, green, blue bit-field masks, when it has them
    // Stored pixels whose palette index is past the colour table: they read as black.
    std::uint64_t indicesPastPalette;
};

// The BMP reader on bytes held in memory, as if they were the file; fills report when
// one is given. Returns what LoadBmpImage would.
int LoadBmpFromBytes(std::span<const std::uint8_t> bytes, ImageBuffer* image, BmpReport* report);

// LoadBmpImage with a report: the file is read once, then decoded as bytes.
int LoadBmpFromPath(const std::string& path, ImageBuffer* image, BmpReport* report);

// The pixel at column x, row y, or 0xFFFFFFFF outside the buffer.
std::uint32_t ReadImagePixel(const ImageBuffer* image, int x, int y);

void DestroyImage(ImageBuffer* image);
