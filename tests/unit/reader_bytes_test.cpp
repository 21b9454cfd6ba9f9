// The readers' byte entry points: the same outcome as the file functions, and the BMP
// reader's report (header, refusal, cut-short files, the stored area).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/image.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"

using namespace bmpfile;

namespace {

// Loads the same content by path and from bytes in memory and requires the same outcome. Meshes go
// into two slots of the global meshTable, freed before each file and after the last one. Pictures
// go into buffers filled with this value, so a pixel that still holds it counts as not written.
// ReportCases builds each BMP in memory together with the report expected for it; the last test
// checks the report, then the pixels, then writes the bytes to a temporary folder and repeats the
// load from there.
constexpr std::uint32_t SENTINEL = 0x12345678;

void FreeSlot(int slot) {
    FreeMeshSlot(meshTable[slot]);
}

// The counts are compared first, so the lengths given to memcmp fit both slots, and a count of 0
// skips the comparison and leaves the pointers unused. Contents are compared as raw bytes, 12 for
// each rest position and 6 for each triangle, so even 0.0 and -0.0 would differ.
bool SameSlot(const MeshSlot& a, const MeshSlot& b) {
    return a.vertexCount == b.vertexCount && a.triangleCount == b.triangleCount &&
           a.notDrawable == b.notDrawable &&
           (a.vertexCount == 0 ||
            (std::memcmp(a.vertices, b.vertices, a.vertexCount * sizeof(MeshVertex)) == 0 &&
             std::memcmp(a.restPositions, b.restPositions, a.vertexCount * 12u) == 0)) &&
           (a.triangleCount == 0 ||
            std::memcmp(a.triangles, b.triangles, a.triangleCount * 6u) == 0);
}

// Warnings must agree in kind, line and order; of the sections only the number is compared. The
// sizes are checked first because the loop indexes both lists with the same i.
bool SameWarnings(const MeshReport& a, const MeshReport& b) {
    if (a.warnings.size() != b.warnings.size() || a.sections.size() != b.sections.size() ||
        a.linesRead != b.linesRead || a.opened != b.opened) {
        return false;
    }
    for (std::size_t i = 0; i < a.warnings.size(); i++) {
        if (a.warnings[i].kind != b.warnings[i].kind || a.warnings[i].line != b.warnings[i].line) {
            return false;
        }
    }
    return true;
}

// Every mesh fixture and the default meshes read alike from a path and from its bytes.
TEST(ReaderBytes, MeshFromBytesReadsAsFromTheFile) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SCENE_FIXTURE_DIR) + "/mesh")) {
        files.push_back(entry.path());
    }
    for (const char* name : {"pop_body.x", "pop_hair.x", "pop_face.x"}) {
        files.push_back(std::filesystem::path(SCENE_BIN_DIR) / name);
    }
    ASSERT_GT(files.size(), 3u);
    for (const std::filesystem::path& file : files) {
        FreeSlot(SLOT_BODY);
        FreeSlot(SLOT_HAIR);
        MeshReport fromPath{}, fromBytes{};
        LoadMeshFromPath(file.string(), SLOT_BODY, &fromPath);
        const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
        LoadMeshFromBytes(bytes, SLOT_HAIR, &fromBytes);
        EXPECT_TRUE(SameSlot(meshTable[SLOT_BODY], meshTable[SLOT_HAIR])) << file;
        EXPECT_TRUE(SameWarnings(fromPath, fromBytes)) << file;
    }
    FreeSlot(SLOT_BODY);
    FreeSlot(SLOT_HAIR);
}

// Joins the report's fields into one string, so two reports compare in a single check and a
// failure prints both in full. The spaces keep neighbours apart: 1 and 23 must not read like 12
// and 3.
std::string Describe(const BmpReport& r) {
    return std::to_string(r.opened) + " " + std::to_string(r.fileSize) + " " +
           std::to_string(r.headerRead) + " " + std::to_string(r.headerSize) + " " +
           std::to_string(r.dataOffset) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height) + " " + std::to_string(r.planes) + " " +
           std::to_string(r.bitsPerPixel) + " " + std::to_string(r.compression) + " " +
           std::to_string(r.coloursUsed) + " " + std::to_string(r.paletteEntries) + " " +
           std::to_string(r.topDown) + " " + std::to_string(r.result) + " " +
           std::to_string(static_cast<int>(r.problem)) + " " + std::to_string(r.rowsInFile) + " " +
           std::to_string(r.bytesMissing) + " " + std::to_string(r.columnsStored) + " " +
           std::to_string(r.firstRowStored) + " " + std::to_string(r.rowsStored);
}

// Pairs a file's bytes with the report they must produce. The cases fill it by position, so a
// field moved or inserted here shifts the values in every case. The height is signed, since a
// top-down picture carries a negative one.
struct ReportCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int result;
    BmpProblem problem;
    bool headerRead;
    std::uint32_t headerSize;
    std::int64_t width, height;
    std::uint32_t bitsPerPixel, compression, paletteEntries;
    bool topDown;
    std::int64_t rowsInFile;
    std::uint64_t bytesMissing;
    int columnsStored, firstRowStored, rowsStored;
};

// Builds the cases for a buffer of 32 x 8 pixels: the stored columns and rows hold for that size
// only, and the test must create its images to match.
std::vector<ReportCase> ReportCases() {
    std::vector<ReportCase> cases;
    cases.push_back({"24 bits bottom-up", PatternBmp24(7, 5), BMP_LOADED, BmpProblem::None, true,
                     40, 7, 5, 24, 0, 0, false, 5, 0, 7, 0, 5});
    {
        BmpFields f;
        f.width = 10;
        // A negative height marks rows stored from the top. The report keeps the sign, while its
        // row counts are positive: -3 gives 3 rows.
        f.height = -3;
        f.bitsPerPixel = 8;
        // With 8 bits a palette could have 256 entries; this field limits it to 16, and the report
        // must say 16.
        f.coloursUsed = 16;
        f.palette.assign(16, 0x00204060);
        f.pixelData = PackRows(Pattern(10, 3), 10, 3, 8, true);
        cases.push_back({"8 bits top-down, 16 colours", EncodeBmp(f), BMP_LOADED, BmpProblem::None,
                         true, 40, 10, -3, 8, 0, 16, true, 3, 0, 10, 0, 3});
    }
    {
        BmpFields f;
        // The 12-byte header has no field for the colours used, so the palette size follows from
        // the depth: 4 bits give 2^4 = 16 entries.
        f.headerSize = 12;
        f.width = 6;
        f.height = 4;
        f.bitsPerPixel = 4;
        f.palette.assign(16, 0x00102030);
        f.pixelData = PackRows(Pattern(6, 4), 6, 4, 4, false);
        cases.push_back({"12-byte header, 4 bits", EncodeBmp(f), BMP_LOADED, BmpProblem::None, true,
                         12, 6, 4, 4, 0, 16, false, 4, 0, 6, 0, 4});
    }
    {
        BmpFields f;
        f.width = 128;
        f.height = 128;
        f.bitsPerPixel = 8;
        // Compression is refused after the header is read, so size, depth and compression are
        // reported while palette entries and rows stay 0.
        f.compression = 1;
        f.palette.assign(256, 0);
        f.pixelData.assign(100, 0);
        cases.push_back({"run-length compressed", EncodeBmp(f), BMP_UNSUPPORTED,
                         BmpProblem::CompressionUnsupported, true, 40, 128, 128, 8, 1, 0, false, 0,
                         0, 0, 0, 0});
    }
    {
        // 10 pixels of 24 bits: 30 bytes a row, 32 with padding; two rows and a half.
        std::vector<std::uint8_t> cut = PatternBmp24(10, 4, 0, true);
        // The headers take 14 + 40 = 54 bytes. Two rows of 32 and 15 bytes of the third leave 79
        // of the 3 * 32 + 30 = 126 bytes needed, so 47 are missing; the last row's padding is not
        // counted.
        cut.resize(54 + 2 * 32 + 15);
        cases.push_back({"top-down cut short", cut, BMP_TRUNCATED, BmpProblem::PixelDataCutShort,
                         true, 40, 10, -4, 24, 0, 0, true, 2, 3 * 32 + 30 - (2 * 32 + 15), 10, 0,
                         2});
    }
    {
        std::vector<std::uint8_t> cut = PatternBmp24(10, 4);
        // The second row lacks only its 2 bytes of padding and still counts as complete. Missing
        // are 126 - 62 = 64 bytes, the two rows above.
        cut.resize(54 + 32 + 30);
        // Bottom-up, the two complete file rows are the picture's two bottom rows.
        cases.push_back({"bottom-up cut short", cut, BMP_TRUNCATED, BmpProblem::PixelDataCutShort,
                         true, 40, 10, 4, 24, 0, 0, false, 2, 2 * 32, 10, 2, 2});
    }
    // Only 32 of the 40 columns fit the buffer, which is still a full load: all 3 rows are in the
    // file and nothing is missing.
    cases.push_back({"larger than the buffer", PatternBmp24(40, 3), BMP_LOADED, BmpProblem::None,
                     true, 40, 40, 3, 24, 0, 0, false, 3, 0, 32, 0, 3});
    {
        std::vector<std::uint8_t> other = PatternBmp24(4, 4);
        // Without the leading B nothing after it is believed: the header counts as unread and its
        // fields stay 0.
        other[0] = 'P';
        cases.push_back({"not a BMP", other, BMP_BAD_HEADER, BmpProblem::NotBmp, false, 0, 0, 0, 0,
                         0, 0, false, 0, 0, 0, 0, 0});
    }
    {
        std::vector<std::uint8_t> bytes = PatternBmp24(4, 4);
        // Offset 14, just after the file header, holds the size of the second header. That size is
        // reported even though the header itself is refused and counts as unread.
        PutU32(bytes, 14, 64);
        cases.push_back({"header of 64 bytes", bytes, BMP_UNSUPPORTED,
                         BmpProblem::HeaderSizeUnsupported, false, 64, 0, 0, 0, 0, 0, false, 0, 0,
                         0, 0, 0});
    }
    {
        BmpFields f;
        f.width = 4;
        f.height = 4;
        f.bitsPerPixel = 24;
        // Unlike a wrong signature, this is refused with the header already read, so width, height
        // and depth are still reported.
        f.planes = 2;
        cases.push_back({"two planes", EncodeBmp(f), BMP_BAD_HEADER, BmpProblem::TooManyPlanes,
                         true, 40, 4, 4, 24, 0, 0, false, 0, 0, 0, 0, 0});
    }
    return cases;
}

// The report of each kind of file, read into a 32 x 8 buffer; the file function gives
// the same report and the same pixels.
TEST(ReaderBytes, BmpReportTellsWhatWasReadAndStored) {
    const std::string folder = MakeTempDirectory("reader-bytes-test");
    ASSERT_FALSE(folder.empty());
    for (const ReportCase& c : ReportCases()) {
        ImageBuffer* image = CreateImage(32, 8, SENTINEL);
        BmpReport r{};
        EXPECT_EQ(LoadBmpFromBytes(c.bytes, image, &r), c.result) << c.what;
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.problem, c.problem) << c.what;
        EXPECT_TRUE(r.opened) << c.what;
        EXPECT_EQ(r.fileSize, c.bytes.size()) << c.what;
        EXPECT_EQ(r.headerRead, c.headerRead) << c.what;
        EXPECT_EQ(r.headerSize, c.headerSize) << c.what;
        EXPECT_EQ(r.width, c.width) << c.what;
        EXPECT_EQ(r.height, c.height) << c.what;
        EXPECT_EQ(r.bitsPerPixel, c.bitsPerPixel) << c.what;
        EXPECT_EQ(r.compression, c.compression) << c.what;
        EXPECT_EQ(r.paletteEntries, c.paletteEntries) << c.what;
        EXPECT_EQ(r.topDown, c.topDown) << c.what;
        EXPECT_EQ(r.rowsInFile, c.rowsInFile) << c.what;
        EXPECT_EQ(r.bytesMissing, c.bytesMissing) << c.what;
        EXPECT_EQ(r.columnsStored, c.columnsStored) << c.what;
        EXPECT_EQ(r.firstRowStored, c.firstRowStored) << c.what;
        EXPECT_EQ(r.rowsStored, c.rowsStored) << c.what;
        // Exactly the reported area changed.
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 32; x++) {
                const bool inside = x < r.columnsStored && y >= r.firstRowStored &&
                                    y < r.firstRowStored + r.rowsStored;
                // Checks both directions: a pixel inside the reported area must have changed, and
                // one outside must still hold the starting value. This works as long as no stored
                // pixel equals that value.
                if ((ReadImagePixel(image, x, y) != SENTINEL) != inside) {
                    ADD_FAILURE() << c.what << ": pixel " << x << ", " << y;
                    // The break leaves only the inner loop; setting y to 8 ends the outer one too,
                    // so a case reports one wrong pixel and not hundreds.
                    y = 8;
                    break;
                }
            }
        }

        const std::string path = folder + "/picture.bmp";
        ASSERT_TRUE(WriteFile(path, c.bytes));
        ImageBuffer* fromFile = CreateImage(32, 8, SENTINEL);
        BmpReport f{};
        EXPECT_EQ(LoadBmpFromPath(path, fromFile, &f), c.result) << c.what;
        // Loads the same file again through the call without a report. The pixel comparison below
        // therefore sees the buffer after both loads.
        EXPECT_EQ(LoadBmpImage(path, fromFile), c.result) << c.what;
        EXPECT_EQ(Describe(f), Describe(r)) << c.what;
        // Four bytes a pixel over the whole buffer. Both buffers began with the same colour, so
        // the parts no picture reached match as well.
        EXPECT_EQ(std::memcmp(fromFile->pixels, image->pixels, 32 * 8 * 4), 0) << c.what;
        DestroyImage(fromFile);
        DestroyImage(image);
    }
    BmpReport missing{};
    ImageBuffer* image = CreateImage(4, 4, SENTINEL);
    // A missing file is the one case that bytes in memory cannot produce, so it is tried by path
    // alone.
    EXPECT_EQ(LoadBmpFromPath(folder + "/missing.bmp", image, &missing), BMP_CANNOT_OPEN);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.problem, BmpProblem::CannotOpen);
    DestroyImage(image);
    std::filesystem::remove_all(folder);
}

} // namespace
