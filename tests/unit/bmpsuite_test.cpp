// The BMP reader against the public-domain BMP Suite corpus among the fixtures:
// every file its manifest calls IN loads to the R, G, B of its expected picture,
// every OUT file leaves the buffer unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image.h"
#include "tests/support/files.h"

namespace {

constexpr std::uint32_t SENTINEL = 0x5A3C1E0F;
const std::string SUITE = std::string(SCENE_FIXTURE_DIR) + "/bmpsuite";

struct ManifestRow {
    std::string file;
    std::string kind; // IN or OUT
    std::string reason;
};

// A binary PPM (P6, 3 bytes a pixel) or PGM (P5, 1 byte), top row first.
struct Netpbm {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
};

bool ReadNetpbm(const std::string& path, Netpbm& picture) {
    std::string bytes = ReadWholeFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    if (!in || maxValue != 255 || (magic != "P6" && magic != "P5")) {
        return false;
    }
    in.get(); // the one whitespace byte before the samples
    picture.channels = magic == "P6" ? 3 : 1;
    std::size_t count = std::size_t(picture.width) * picture.height * picture.channels;
    std::size_t start = static_cast<std::size_t>(in.tellg());
    if (bytes.size() < start + count) {
        return false;
    }
    picture.samples.assign(bytes.begin() + start, bytes.begin() + start + count);
    return true;
}

std::vector<ManifestRow> ReadManifest() {
    std::vector<ManifestRow> rows;
    std::istringstream in(ReadWholeFile(SUITE + "/manifest.tsv"));
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ManifestRow row;
        std::getline(fields, row.file, '\t');
        std::getline(fields, row.kind, '\t');
        std::getline(fields, row.reason, '\t');
        if (!row.file.empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string BaseName(const std::string& file) {
    std::size_t slash = file.rfind('/');
    std::size_t dot = file.rfind('.');
    return file.substr(slash + 1, dot - slash - 1);
}

bool Exists(const std::string& path) {
    return std::ifstream(path).good();
}

// Compares the buffer with the picture where the mask (if any) is 255, and checks
// that the buffer is untouched outside the picture. Returns the count of mismatches.
int CountMismatches(const ImageBuffer* image, const Netpbm& expected, const Netpbm* mask,
                    std::string& first) {
    int mismatches = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            std::uint32_t pixel = ReadImagePixel(image, x, y);
            bool inside = x < expected.width && y < expected.height;
            std::size_t at = std::size_t(y) * expected.width + x;
            if (inside && mask != nullptr && mask->samples[at] != 255) {
                continue;
            }
            bool good;
            if (inside) {
                const std::uint8_t* rgb = &expected.samples[3 * at];
                good = (pixel & 0xFFFFFF) ==
                       (std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]);
            } else {
                good = pixel == SENTINEL;
            }
            if (!good && mismatches++ == 0) {
                std::ostringstream where;
                where << "first at " << x << "," << y << ": 0x" << std::hex << pixel;
                first = where.str();
            }
        }
    }
    return mismatches;
}

struct BmpSuiteTest : ::testing::Test {
    std::vector<ManifestRow> manifest;

    void SetUp() override {
        ASSERT_TRUE(Exists(SUITE + "/manifest.tsv")) << "the BMP Suite corpus is not at " << SUITE;
        manifest = ReadManifest();
        ASSERT_FALSE(manifest.empty());
    }
};

} // namespace

TEST_F(BmpSuiteTest, InFilesGiveTheirExpectedColours) {
    int checked = 0;
    for (const ManifestRow& row : manifest) {
        std::string name = BaseName(row.file);
        std::string settled = SUITE + "/expected/" + name + ".ppm";
        if (row.kind != "IN" || !Exists(settled)) {
            continue;
        }
        Netpbm expected;
        ASSERT_TRUE(ReadNetpbm(settled, expected)) << settled;
        ImageBuffer* image = CreateImage(256, 256, SENTINEL);
        EXPECT_EQ(LoadBmpImage(SUITE + "/" + row.file, image), BMP_LOADED) << row.file;
        std::string first;
        EXPECT_EQ(CountMismatches(image, expected, nullptr, first), 0)
            << row.file << " (" << row.reason << ") " << first;
        DestroyImage(image);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(BmpSuiteTest, OutFilesLeaveTheBufferUnchanged) {
    int checked = 0;
    for (const ManifestRow& row : manifest) {
        if (row.kind != "OUT") {
            continue;
        }
        ImageBuffer* image = CreateImage(256, 256, SENTINEL);
        int result = LoadBmpImage(SUITE + "/" + row.file, image);
        EXPECT_TRUE(result == BMP_BAD_HEADER || result == BMP_UNSUPPORTED)
            << row.file << " gave " << result;
        bool unchanged = true;
        for (int i = 0; i < 256 * 256; ++i) {
            unchanged = unchanged && image->pixels[i] == SENTINEL;
        }
        EXPECT_TRUE(unchanged) << row.file << " (" << row.reason << ")";
        DestroyImage(image);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The files whose result the rules leave partly open: settled pixels must match, and
// loading must neither fail to return nor touch anything outside the picture.
TEST_F(BmpSuiteTest, UncertainFilesMatchWhereSettled) {
    struct Case {
        const char* file;
        int expected;
    };
    const Case cases[] = {
        {"b/badpalettesize.bmp", BMP_LOADED}, // colour count capped to the table there
        {"b/pal8badindex.bmp", BMP_LOADED},   // indices past the table read as black
        {"b/rgb16-880.bmp", BMP_LOADED},      // a zero blue mask gives blue 0
        {"b/shortfile.bmp", BMP_TRUNCATED},   // the 13 complete rows are stored
    };
    for (const Case& c : cases) {
        std::string name = BaseName(c.file);
        Netpbm expected, mask;
        ASSERT_TRUE(ReadNetpbm(SUITE + "/expected-uncertain/" + name + ".ppm", expected));
        bool masked = ReadNetpbm(SUITE + "/expected-uncertain/" + name + ".mask.pgm", mask);
        ImageBuffer* image = CreateImage(256, 256, SENTINEL);
        EXPECT_EQ(LoadBmpImage(SUITE + "/" + c.file, image), c.expected) << c.file;
        std::string first;
        EXPECT_EQ(CountMismatches(image, expected, masked ? &mask : nullptr, first), 0)
            << c.file << " " << first;
        DestroyImage(image);
    }

    // Black is our colour for an index past the table, so the corpus's choice holds
    // everywhere; the rows a short file lacks keep the buffer's own value.
    Netpbm expected;
    ASSERT_TRUE(ReadNetpbm(SUITE + "/expected-uncertain/pal8badindex.ppm", expected));
    ImageBuffer* image = CreateImage(256, 256, SENTINEL);
    LoadBmpImage(SUITE + "/b/pal8badindex.bmp", image);
    std::string first;
    EXPECT_EQ(CountMismatches(image, expected, nullptr, first), 0) << first;
    DestroyImage(image);

    image = CreateImage(256, 256, SENTINEL);
    LoadBmpImage(SUITE + "/b/shortfile.bmp", image);
    for (int y = 0; y < 51; ++y) {
        for (int x = 0; x < 127; ++x) {
            ASSERT_EQ(ReadImagePixel(image, x, y), SENTINEL) << x << "," << y;
        }
    }
    EXPECT_NE(ReadImagePixel(image, 0, 51), SENTINEL);
    DestroyImage(image);
}

// 3,000,000 x 2,000,000 pixels declared over 24 KB of data: no complete row, so
// nothing is stored, and nothing huge is taken.
TEST_F(BmpSuiteTest, ReallyBigStoresNothing) {
    ImageBuffer* image = CreateImage(256, 256, SENTINEL);
    EXPECT_EQ(LoadBmpImage(SUITE + "/b/reallybig.bmp", image), BMP_TRUNCATED);
    bool unchanged = true;
    for (int i = 0; i < 256 * 256; ++i) {
        unchanged = unchanged && image->pixels[i] == SENTINEL;
    }
    EXPECT_TRUE(unchanged);
    DestroyImage(image);
}
