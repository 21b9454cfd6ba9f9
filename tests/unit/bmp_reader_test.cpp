// The image buffer and the BMP reader on small pictures written by the tests: the
// cases the public corpus lacks, the error codes, and hostile header sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "formats/image.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"

using namespace bmpfile;

namespace {

// Builds small BMP files in memory, loads them through the reader and compares the resulting
// pixels with values worked out by hand. A test describes a file in BmpFields, EncodeBmp or
// PatternBmp24 turns it into bytes, and the fixture's Load writes them to a temporary directory
// and hands the path to LoadBmpImage. Buffers start out filled with SENTINEL, so a pixel the
// reader did not store can be told from one it did. Tests create and destroy their own buffers,
// while the fixture removes the files.
constexpr std::uint32_t SENTINEL = 0x12345678;

// fileCount links the methods: Write takes the next number from it, and TearDown counts up to it
// to rebuild the same names through PathOf.
struct BmpReaderTest : ::testing::Test {
    std::string directory;
    int fileCount = 0;

    void SetUp() override {
        directory = MakeTempDirectory("bmp-reader-test");
        // A fatal failure here makes GoogleTest skip the test body, so no test writes files
        // without a directory.
        ASSERT_FALSE(directory.empty());
    }

    void TearDown() override {
        // The files must go first, because std::filesystem::remove deletes a directory only when
        // it is empty.
        for (int i = 0; i < fileCount; ++i) {
            std::remove(PathOf(i).c_str());
        }
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, so cleanup
        // cannot fail a test.
        std::filesystem::remove(directory, ignored);
    }

    std::string PathOf(int i) const {
        return directory + "/picture" + std::to_string(i) + ".bmp";
    }

    std::string Write(const std::vector<std::uint8_t>& bytes) {
        // The number is used up before the write, so even a file written only in part is removed
        // by TearDown.
        std::string path = PathOf(fileCount++);
        // ASSERT_TRUE returns without a value and would not compile in a function that returns a
        // string, hence EXPECT_TRUE.
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // Loads the bytes into a fresh buffer filled with SENTINEL.
    int Load(const std::vector<std::uint8_t>& bytes, ImageBuffer* image) {
        // The buffer belongs to the caller. Several tests load one file after another into the
        // same buffer, so what an earlier load stored is still there when the next begins.
        return LoadBmpImage(Write(bytes), image);
    }
};

// Copies the pixels row by row from the top, with no gap between rows: pixel (x, y) is at y *
// width + x. The width is widened to size_t before multiplying so that the product is not computed
// in int.
std::vector<std::uint32_t> Contents(const ImageBuffer* image) {
    return std::vector<std::uint32_t>(image->pixels,
                                      image->pixels + std::size_t(image->width) * image->height);
}

// Also returns true for a buffer with no pixels.
bool AllEqual(const ImageBuffer* image, std::uint32_t value) {
    for (std::uint32_t p : Contents(image)) {
        if (p != value) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(ImageBuffer, CreateFillsWithMagentaOrTheGivenColour) {
    ImageBuffer* magenta = CreateImage(3, 2);
    ASSERT_EQ(magenta->width, 3);
    ASSERT_EQ(magenta->height, 2);
    EXPECT_TRUE(AllEqual(magenta, 0xFFFF00FF));
    DestroyImage(magenta);

    ImageBuffer* black = CreateImage(2, 3, 0x00000000);
    EXPECT_TRUE(AllEqual(black, 0x00000000));
    DestroyImage(black);

    // A negative width becomes 0 while the height is kept. The buffer then has no pixels, so even
    // (0, 0) lies outside and reads as white.
    ImageBuffer* negative = CreateImage(-5, 4);
    EXPECT_EQ(negative->width, 0);
    EXPECT_EQ(negative->height, 4);
    EXPECT_EQ(ReadImagePixel(negative, 0, 0), 0xFFFFFFFFu);
    DestroyImage(negative);
}

TEST(ImageBuffer, ReadPixelGivesWhiteOutsideTheBuffer) {
    ImageBuffer* image = CreateImage(4, 3, 0);
    // Each pixel holds its own index, so a read shows which element it came from: (3, 2) is 2 * 4
    // + 3 = 11, or 0x0B.
    for (int i = 0; i < 12; ++i) {
        image->pixels[i] = 0xFF000000u + std::uint32_t(i);
    }
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xFF000000u);
    EXPECT_EQ(ReadImagePixel(image, 3, 0), 0xFF000003u);
    EXPECT_EQ(ReadImagePixel(image, 0, 2), 0xFF000008u);
    EXPECT_EQ(ReadImagePixel(image, 3, 2), 0xFF00000Bu);
    // One step past each edge, then the extremes of int, where y * width + x would overflow if it
    // were computed before the range check.
    const int outside[][2] = {{-1, 0},      {0, -1},     {4, 0}, {0, 3}, {4, 3}, {INT_MIN, INT_MIN},
                              {INT_MAX, 0}, {0, INT_MAX}};
    for (const auto& at : outside) {
        EXPECT_EQ(ReadImagePixel(image, at[0], at[1]), 0xFFFFFFFFu) << at[0] << "," << at[1];
    }
    DestroyImage(image);
}

// The corpus has no top-down file with bit-field masks: each must equal its bottom-up twin.
TEST_F(BmpReaderTest, TopDownBitFieldsMatchBottomUp) {
    struct Case {
        const char* name;
        std::uint32_t headerSize;
        std::uint16_t bitsPerPixel;
        std::vector<std::uint32_t> masks;
    };
    const Case cases[] = {
        {"16-bit 5-6-5 after a 40-byte header", 40, 16, {0xF800, 0x07E0, 0x001F}},
        {"32-bit masks after a 40-byte header", 40, 32, {0x0000FF00, 0x00FF0000, 0xFF000000}},
        {"32-bit masks with alpha in a 124-byte header",
         124,
         32,
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
    };
    const int w = 5, h = 4;
    // The multiplier is odd, so the 20 values differ from one another even in their low 16 bits,
    // and a swapped row or column cannot go unnoticed.
    std::vector<std::uint32_t> raw(w * h);
    for (int i = 0; i < w * h; ++i) {
        raw[i] = 0x9E3779B9u * std::uint32_t(i + 1);
    }
    for (const Case& c : cases) {
        BmpFields f;
        f.headerSize = c.headerSize;
        f.width = w;
        f.bitsPerPixel = c.bitsPerPixel;
        // Compression 3 is BI_BITFIELDS: the masks say which bits of a pixel belong to red, green,
        // blue and, when there is a fourth mask, alpha.
        f.compression = 3;
        f.masks = c.masks;
        f.height = h;
        // The last argument of PackRows has to agree with the sign of the height: false with a
        // positive height (bottom row first), true with a negative one (top row first). Changing
        // only one of them would flip the picture.
        f.pixelData = PackRows(raw, w, h, c.bitsPerPixel, false);
        ImageBuffer* bottomUp = CreateImage(8, 8, SENTINEL);
        EXPECT_EQ(Load(EncodeBmp(f), bottomUp), BMP_LOADED) << c.name;
        f.height = -h;
        f.pixelData = PackRows(raw, w, h, c.bitsPerPixel, true);
        ImageBuffer* topDown = CreateImage(8, 8, SENTINEL);
        EXPECT_EQ(Load(EncodeBmp(f), topDown), BMP_LOADED) << c.name;
        EXPECT_EQ(Contents(topDown), Contents(bottomUp)) << c.name;
        // Two untouched buffers would also be equal, so this makes sure that something was stored.
        // The next two checks look at the first pixel to the right of the picture and the first
        // one below it.
        EXPECT_NE(ReadImagePixel(topDown, 0, 0), SENTINEL) << c.name;
        EXPECT_EQ(ReadImagePixel(topDown, w, 0), SENTINEL) << c.name;
        EXPECT_EQ(ReadImagePixel(topDown, 0, h), SENTINEL) << c.name;
        DestroyImage(bottomUp);
        DestroyImage(topDown);
    }
    // Spot values: 5-6-5 top-left pixel, and the 10-bit channels keep their high 8 bits.
    BmpFields f;
    f.width = 1;
    f.height = -1;
    f.bitsPerPixel = 16;
    f.compression = 3;
    f.masks = {0xF800, 0x07E0, 0x001F};
    // The value is stored low byte first, and two zero bytes pad the row to a multiple of 4.
    f.pixelData = {0x2F, 0xA4, 0, 0}; // 0xA42F: red 10100, green 100001, blue 01111
    ImageBuffer* image = CreateImage(1, 1, SENTINEL);
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    // Each channel is widened to 8 bits by repeating its bits from the top: 10100 gives 10100101
    // (A5), 100001 gives 10000110 (86) and 01111 gives 01111011 (7B). Without an alpha mask, alpha
    // is FF.
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xFFA5867Bu);
    f.headerSize = 124;
    f.bitsPerPixel = 32;
    f.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    // alpha 10, red 1111111111, green 0000000011, blue 1000000001
    std::uint32_t raw32 = 0x80000000u | 0x3FF00000u | (3u << 10) | 0x201u;
    f.pixelData = {std::uint8_t(raw32), std::uint8_t(raw32 >> 8), std::uint8_t(raw32 >> 16),
                   std::uint8_t(raw32 >> 24)};
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    // Alpha 10 repeats to 10101010 (AA). The 10-bit channels drop their low two bits, so red is
    // FF, green 0000000011 becomes 00 and blue 1000000001 becomes 10000000 (80).
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xAAFF0080u);
    DestroyImage(image);
}

// Channels of every width and position: narrow ones repeat their bits, wide ones keep
// their high 8 bits, an empty mask gives 0 (or opaque alpha).
TEST_F(BmpReaderTest, BitFieldChannelsWidenAndNarrow) {
    struct Case {
        std::uint32_t redMask;
        std::uint32_t raw;
        std::uint32_t red;
    };
    // The red mask selects bits of raw, which are shifted down and scaled to 8 bits: mask 0x70 on
    // 0x50 leaves 101. In the row with raw 0x7FFFFFFF all bits but the masked one are set, so a
    // bit leaking in from outside the mask would show up as a nonzero red.
    const Case cases[] = {
        {0x00000001, 0x00000001, 0xFF},                                 // 1 bit
        {0x80000000, 0x80000000, 0xFF},                                 // 1 bit at the very top
        {0x80000000, 0x7FFFFFFF, 0x00}, {0x00000006, 0x00000004, 0xAA}, // 2 bits, 10 -> 10101010
        {0x00000070, 0x00000050, 0xB6},                                 // 3 bits, 101 -> 10110110
        {0x0001F000, 0x0000D000, 0x6B},                                 // 5 bits, 01101 -> 01101011
        {0x000000FF, 0x0000005A, 0x5A},                                 // 8 bits as they are
        {0x0FFF0000, 0x0ABC0000, 0xAB},                                 // 12 bits keep the high 8
        {0xFFFFFFFF, 0x12345678, 0x12},                                 // 32 bits keep the high 8
        {0x00000000, 0xFFFFFFFF, 0x00},                                 // no bits at all
    };
    ImageBuffer* image = CreateImage(1, 1, SENTINEL);
    for (const Case& c : cases) {
        BmpFields f;
        f.bitsPerPixel = 32;
        f.compression = 3;
        // Green and blue have empty masks and must come out as 0, so the expected pixel is opaque
        // alpha plus red alone.
        f.masks = {c.redMask, 0, 0};
        f.pixelData = {std::uint8_t(c.raw), std::uint8_t(c.raw >> 8), std::uint8_t(c.raw >> 16),
                       std::uint8_t(c.raw >> 24)};
        // The buffer is shared by all cases, so after a failed load the pixel check would be
        // looking at the previous case's result; the test stops instead.
        ASSERT_EQ(Load(EncodeBmp(f), image), BMP_LOADED) << std::hex << c.redMask;
        EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xFF000000u | c.red << 16)
            << std::hex << "mask " << c.redMask << " raw " << c.raw;
    }
    DestroyImage(image);
}

// Alpha is carried where the file has it (32-bit bytes, an alpha mask), opaque elsewhere.
TEST_F(BmpReaderTest, AlphaComesFromTheFileOnlyWhereItHasOne) {
    ImageBuffer* image = CreateImage(1, 1, SENTINEL);
    BmpFields f;
    f.bitsPerPixel = 32;
    // The bytes are blue, green, red and alpha. In an uncompressed 32-bit file the fourth byte is
    // taken as alpha even when it is 0, which gives a fully transparent pixel.
    f.pixelData = {0x11, 0x22, 0x33, 0x00};
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0x00332211u);
    f.compression = 3;
    f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF}; // no alpha mask after a 40-byte header
    // The pixel bytes are the same as before, but the masks leave the fourth byte unclaimed, so
    // alpha turns from 00 to FF.
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xFF332211u);
    f.headerSize = 108;
    f.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    f.pixelData = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0x44332211u);
    BmpFields g;
    g.pixelData = {0x11, 0x22, 0x33, 0x00};
    // At the default depth the fourth byte is not alpha, so its 0 does not make the pixel
    // transparent.
    EXPECT_EQ(Load(EncodeBmp(g), image), BMP_LOADED);
    EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xFF332211u);
    DestroyImage(image);
}

// A palette index past the colour table reads as opaque black, never past the table.
TEST_F(BmpReaderTest, IndexPastTheColourTableIsBlack) {
    BmpFields f;
    f.width = 4;
    f.bitsPerPixel = 8;
    f.coloursUsed = 2;
    f.palette = {0x00FF8040, 0x00102030};
    // Indices 0 and 1 are in the table; 2 is the first one past it and 255 the largest a byte can
    // hold. Four one-byte pixels fill the row without padding.
    f.pixelData = {0, 1, 2, 255};
    ImageBuffer* image = CreateImage(4, 1, SENTINEL);
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    EXPECT_EQ(Contents(image),
              (std::vector<std::uint32_t>{0xFFFF8040, 0xFF102030, 0xFF000000, 0xFF000000}));
    // Without a colour count the table ends where the pixel data begins.
    f.coloursUsed = 0;
    // A count of 0 normally stands for the full 256 entries at 8 bits, but only two are stored
    // here. If the reader assumed 256, index 2 would pick up pixel bytes as a colour.
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    EXPECT_EQ(Contents(image),
              (std::vector<std::uint32_t>{0xFFFF8040, 0xFF102030, 0xFF000000, 0xFF000000}));
    DestroyImage(image);
}

// A file whose pixel data ends early keeps the rows it completed, top-down and bottom-up.
TEST_F(BmpReaderTest, TruncatedFileKeepsItsCompleteRows) {
    const int w = 10, h = 6;
    const std::size_t stride = 32; // 30 bytes of pixels and 2 of padding
    struct Case {
        bool topDown;
        std::size_t dataBytes;
        int completeRows;
        int expected;
    };
    // A row counts as complete once its 30 pixel bytes are there, with or without the padding. So
    // 3 * 32 + 29 = 125 bytes hold three rows and 126 hold four, and 5 * 32 + 30 = 190 of the 192
    // bytes are enough for the whole picture.
    const Case cases[] = {
        {true, 3 * stride + 29, 3, BMP_TRUNCATED},  // a pixel short of the fourth row
        {true, 3 * stride + 30, 4, BMP_TRUNCATED},  // the fourth row without its padding
        {false, 2 * stride + 10, 2, BMP_TRUNCATED}, // bottom-up: the bottom two rows
        {false, 0, 0, BMP_TRUNCATED},
        {true, 5 * stride + 30, 6, BMP_LOADED}, // only the last padding is missing
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = PatternBmp24(w, h, 0, c.topDown);
        // The pixel data is the last 6 * 32 = 192 bytes of the file, so counting back from the end
        // finds its start without knowing the header's size.
        std::size_t dataStart = file.size() - stride * h;
        file.resize(dataStart + c.dataBytes);
        ImageBuffer* image = CreateImage(16, 16, SENTINEL);
        EXPECT_EQ(Load(file, image), c.expected) << c.dataBytes;
        for (int y = 0; y < 16; ++y) {
            // A bottom-up file begins with the lowest row, so its complete rows are at the bottom
            // of the picture: with two of six stored, those are y = 4 and y = 5.
            bool stored = y < h && (c.topDown ? y < c.completeRows : y >= h - c.completeRows);
            for (int x = 0; x < 16; ++x) {
                std::uint32_t want = stored && x < w ? PatternPixel(x, y) : SENTINEL;
                ASSERT_EQ(ReadImagePixel(image, x, y), want)
                    << "top-down " << c.topDown << " bytes " << c.dataBytes << " at " << x << ","
                    << y;
            }
        }
        DestroyImage(image);
    }
}

// A picture larger than the buffer gives its top-left corner; a smaller one leaves the rest.
TEST_F(BmpReaderTest, PictureLandsInTheTopLeftCorner) {
    for (bool topDown : {false, true}) {
        ImageBuffer* image = CreateImage(256, 256, SENTINEL);
        // Both dimensions exceed the buffer. In the bottom-up file the first 270 - 256 = 14 stored
        // rows lie below the buffer and have to be passed over, not written.
        EXPECT_EQ(Load(PatternBmp24(300, 270, 1, topDown), image), BMP_LOADED);
        // One flag for all 65,536 pixels keeps a broken load from printing a failure for each of
        // them.
        bool same = true;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                same = same && ReadImagePixel(image, x, y) == PatternPixel(x, y, 1);
            }
        }
        EXPECT_TRUE(same) << "top-down " << topDown;
        DestroyImage(image);
    }
    ImageBuffer* tiny = CreateImage(3, 2, SENTINEL);
    EXPECT_EQ(Load(PatternBmp24(7, 5, 2), tiny), BMP_LOADED);
    EXPECT_EQ(Contents(tiny),
              (std::vector<std::uint32_t>{PatternPixel(0, 0, 2), PatternPixel(1, 0, 2),
                                          PatternPixel(2, 0, 2), PatternPixel(0, 1, 2),
                                          PatternPixel(1, 1, 2), PatternPixel(2, 1, 2)}));
    DestroyImage(tiny);
}

// Pictures loaded one after another into one buffer: each covers only its own area.
TEST_F(BmpReaderTest, SecondPictureOverwritesOnlyItsOwnArea) {
    ImageBuffer* image = CreateImage(64, 64, SENTINEL);
    EXPECT_EQ(Load(PatternBmp24(40, 30, 1), image), BMP_LOADED);
    // The second picture is narrower but taller than the first, so part of the first stays visible
    // on the right, from x = 20 to 39 in the top 30 rows.
    EXPECT_EQ(Load(PatternBmp24(20, 50, 2, true), image), BMP_LOADED);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The second picture is tested first because it was loaded last and wins where the two
            // overlap.
            std::uint32_t want = x < 20 && y < 50   ? PatternPixel(x, y, 2)
                                 : x < 40 && y < 30 ? PatternPixel(x, y, 1)
                                                    : SENTINEL;
            ASSERT_EQ(ReadImagePixel(image, x, y), want) << x << "," << y;
        }
    }
    DestroyImage(image);
}

// Every refusal leaves the buffer as it was and says why.
TEST_F(BmpReaderTest, RefusedFilesLeaveTheBufferUnchanged) {
    // A plain 2 x 2 picture: 6 bytes of pixels a row, padded to 8, make 16. Each case below starts
    // from a new copy, so the field it changes is the reason for the refusal.
    auto base = [] {
        BmpFields f;
        f.width = 2;
        f.height = 2;
        f.pixelData = std::vector<std::uint8_t>(16, 0x40);
        return f;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, BMP_BAD_HEADER});
    cases.push_back({"signature only", {'B', 'M'}, BMP_BAD_HEADER});
    {
        BmpFields f = base();
        f.signature[1] = 'A';
        cases.push_back({"signature BA", EncodeBmp(f), BMP_BAD_HEADER});
    }
    {
        std::vector<std::uint8_t> cut = EncodeBmp(base());
        // The file header takes 14 bytes, and one byte of the 40-byte information header is
        // missing.
        cut.resize(14 + 39);
        cases.push_back({"information header cut short", cut, BMP_BAD_HEADER});
    }
    // A negative height means top-down order, but a negative width has no such meaning and is
    // refused like 0.
    for (std::int32_t width : {0, -1, INT_MIN}) {
        BmpFields f = base();
        f.width = width;
        cases.push_back({"width not above 0", EncodeBmp(f), BMP_BAD_HEADER});
    }
    {
        BmpFields f = base();
        f.height = 0;
        cases.push_back({"height 0", EncodeBmp(f), BMP_BAD_HEADER});
        f = base();
        f.planes = 2;
        cases.push_back({"two planes", EncodeBmp(f), BMP_BAD_HEADER});
        f = base();
        f.bitsPerPixel = 16;
        f.compression = 3;
        std::vector<std::uint8_t> cut = EncodeBmp(f);
        // Leaves 8 bytes after the headers, where three masks need 12.
        cut.resize(14 + 40 + 8);
        cases.push_back({"masks cut off by the end of the file", cut, BMP_BAD_HEADER});
    }
    for (std::uint32_t size : {16u, 52u, 64u, 0u, 0xFFFFFFFFu}) {
        BmpFields f = base();
        // A full 124-byte header is written first and only its size field, at offset 14, is
        // overwritten. The file is thus long enough for the smaller sizes, and the refusal comes
        // from the size itself and not from missing bytes.
        f.headerSize = 124;
        std::vector<std::uint8_t> bytes = EncodeBmp(f);
        bytes[14] = std::uint8_t(size);
        bytes[15] = std::uint8_t(size >> 8);
        bytes[16] = std::uint8_t(size >> 16);
        bytes[17] = std::uint8_t(size >> 24);
        cases.push_back({"other header size", bytes, BMP_UNSUPPORTED});
    }
    for (std::uint16_t bits : {0, 2, 15, 48, 64}) {
        BmpFields f = base();
        f.bitsPerPixel = bits;
        cases.push_back({"other bit depth", EncodeBmp(f), BMP_UNSUPPORTED});
    }
    for (std::uint32_t compression : {1u, 2u, 4u, 5u, 6u}) {
        BmpFields f = base();
        // Compression 2 is run-length coding for 4-bit pixels, so it gets that depth; the refusal
        // then cannot be put down to a mismatch between the two.
        f.bitsPerPixel = compression == 2 ? 4 : 8;
        f.compression = compression;
        cases.push_back({"compressed", EncodeBmp(f), BMP_UNSUPPORTED});
    }
    for (std::uint16_t bits : {8, 24}) {
        BmpFields f = base();
        f.bitsPerPixel = bits;
        f.compression = 3;
        f.masks = {0xFF0000, 0xFF00, 0xFF};
        cases.push_back({"bit-field masks at a depth without them", EncodeBmp(f), BMP_UNSUPPORTED});
    }
    for (const Case& c : cases) {
        // A new buffer for each case ties a stray write to the file that caused it.
        ImageBuffer* image = CreateImage(4, 4, SENTINEL);
        EXPECT_EQ(Load(c.bytes, image), c.expected) << c.name;
        EXPECT_TRUE(AllEqual(image, SENTINEL)) << c.name;
        DestroyImage(image);
    }

    ImageBuffer* image = CreateImage(4, 4, SENTINEL);
    // These go straight to LoadBmpImage, since Load would first create a file that can be opened.
    EXPECT_EQ(LoadBmpImage(directory + "/missing.bmp", image), BMP_CANNOT_OPEN);
    EXPECT_EQ(LoadBmpImage(directory, image), BMP_CANNOT_OPEN); // a directory
    EXPECT_EQ(LoadBmpImage("", image), BMP_CANNOT_OPEN);
    EXPECT_TRUE(AllEqual(image, SENTINEL));
    DestroyImage(image);
}

// Header sizes chosen to overflow 32-bit arithmetic or to ask for absurd amounts of
// memory: none may crash, write outside the buffer or store a row the file lacks.
TEST_F(BmpReaderTest, HostileSizesStoreOnlyWhatTheFileHolds) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::uint16_t bitsPerPixel;
        std::uint32_t coloursUsed;
        bool dataOffsetGiven;
        std::uint32_t dataOffset;
        std::size_t dataBytes;
    };
    // A 24-bit row of 2^31 - 1 pixels needs 6,442,450,941 bytes, which does not fit in 32 bits,
    // and -2^31 has no positive counterpart in a 32-bit int. The offset 14 + 40 + 17 = 71 is one
    // more than the 70 bytes of its file.
    const Case cases[] = {
        {"width 2^31 - 1", INT_MAX, 2, 24, 0, false, 0, 4096},
        {"width 2^31 - 1 at 32 bits", INT_MAX, 1, 32, 0, false, 0, 4096},
        {"height -2^31", 2, INT_MIN, 24, 0, false, 0, 4096},
        {"height 2^31 - 1", 2, INT_MAX, 32, 0, false, 0, 4096},
        {"3,000,000 x 2,000,000", 3000000, 2000000, 24, 0, false, 0, 8192},
        {"data offset at 2^32 - 1", 2, 2, 24, 0, true, 0xFFFFFFFF, 64},
        {"data offset just past the end", 2, 2, 24, 0, true, 14 + 40 + 17, 16},
        {"colour count 2^32 - 1 with too little data", 4000, 4000, 8, 0xFFFFFFFF, false, 0, 100},
    };
    for (const Case& c : cases) {
        BmpFields f;
        f.width = c.width;
        f.height = c.height;
        f.bitsPerPixel = c.bitsPerPixel;
        f.coloursUsed = c.coloursUsed;
        f.dataOffsetGiven = c.dataOffsetGiven;
        f.dataOffset = c.dataOffset;
        f.pixelData = std::vector<std::uint8_t>(c.dataBytes, 0x5A);
        ImageBuffer* image = CreateImage(256, 256, SENTINEL);
        // The sizes are legal as header values, so the expected answer is that data is missing,
        // not that the header is bad.
        EXPECT_EQ(Load(EncodeBmp(f), image), BMP_TRUNCATED) << c.name;
        // Height -2^31 is top-down: the first rows, 2 pixels wide, are complete.
        if (c.height == INT_MIN) {
            // Rows are 8 bytes, so 4096 bytes hold 512 of them, more than the buffer's 256. With
            // height 2^31 - 1 the same number of rows is present, but those are the bottom ones,
            // far below the buffer, and nothing is stored.
            EXPECT_EQ(ReadImagePixel(image, 0, 0), 0xFF5A5A5Au) << c.name;
            EXPECT_EQ(ReadImagePixel(image, 1, 255), 0xFF5A5A5Au) << c.name;
            EXPECT_EQ(ReadImagePixel(image, 2, 0), SENTINEL) << c.name;
        } else {
            EXPECT_TRUE(AllEqual(image, SENTINEL)) << c.name;
        }
        DestroyImage(image);
    }

    // An absurd colour count on a complete file is capped by the table that is there.
    BmpFields f;
    f.width = 2;
    f.bitsPerPixel = 8;
    f.coloursUsed = 0xFFFFFFFF;
    f.palette = {0x00A0B0C0};
    // Index 1 is the first past the single entry and must read as black. Four times the declared
    // count does not fit in 32 bits, so the size of the table cannot be taken from that product.
    // The last two bytes are padding.
    f.pixelData = {0, 1, 0, 0};
    ImageBuffer* image = CreateImage(2, 1, SENTINEL);
    EXPECT_EQ(Load(EncodeBmp(f), image), BMP_LOADED);
    EXPECT_EQ(Contents(image), (std::vector<std::uint32_t>{0xFFA0B0C0, 0xFF000000}));
    DestroyImage(image);
}
