// icon-crop as the package build runs it: the square it cuts, the mean it scales with, the
// rounded corners, and refused requests that write nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tools/common/png_io.h"

namespace {

struct Icon {
    int exitCode;
    int width, height;
    std::vector<std::uint8_t> rgba;
};

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("icon_crop_test_" + std::to_string(::getpid()) + "_" + name + ".png"))
        .string();
}

// A 40 x 30 picture: black, but white in columns 10 and 11 and a red 8 x 8 block at (20, 12).
std::string WriteSource() {
    const int width = 40, height = 30;
    std::vector<std::uint8_t> rgba(width * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(y * width + x) * 4];
            p[3] = 255;
            if (x == 10 || x == 11) {
                p[0] = p[1] = p[2] = 255;
            }
            if (x >= 20 && x < 28 && y >= 12 && y < 20) {
                p[0] = 255;
            }
        }
    }
    const std::string path = TempPath("source");
    WritePng(path, width, height, rgba.data());
    return path;
}

Icon RunCrop(const std::string& arguments) {
    const std::string out = TempPath("icon");
    std::filesystem::remove(out);
    const std::string command =
        std::string(SCENE_BIN_DIR) + "/icon-crop " + arguments + " " + out + " 2>/dev/null";
    const int status = std::system(command.c_str());
    Icon icon{WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0, 0, {}};
    if (std::filesystem::exists(out)) {
        ReadPng(out, icon.width, icon.height, icon.rgba);
        std::filesystem::remove(out);
    }
    return icon;
}

const std::uint8_t* PixelAt(const Icon& icon, int x, int y) {
    return &icon.rgba[(y * icon.width + x) * 4];
}

TEST(IconCrop, CutsTheSquareAndScalesItByTheMeanInLinearLight) {
    const std::string source = WriteSource();
    // The red block alone, halved: every pixel red where the corners leave it whole.
    const Icon red = RunCrop(source + " 20 12 8 4");
    ASSERT_EQ(red.exitCode, 0);
    ASSERT_EQ(red.width, 4);
    ASSERT_EQ(red.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(PixelAt(red, x, y)[0], 255);
            EXPECT_EQ(PixelAt(red, x, y)[1], 0);
        }
    }

    // Columns 8 to 11 into one pixel: half black, half white. The mean of the light is
    // 0.5, which sRGB writes as 188; a mean of the stored values would give 128.
    const Icon grey = RunCrop(source + " 8 0 4 1");
    ASSERT_EQ(grey.exitCode, 0);
    EXPECT_EQ(PixelAt(grey, 0, 0)[0], 188);

    // Three columns (9 to 11) into two pixels: the first takes a pixel and a half of which
    // one is white, the second a half of white and the whole white column 11.
    const Icon third = RunCrop(source + " 9 0 3 2");
    ASSERT_EQ(third.exitCode, 0);
    EXPECT_EQ(PixelAt(third, 0, 0)[1], 156); // linear 1/3
    EXPECT_EQ(PixelAt(third, 1, 0)[1], 255);
    std::filesystem::remove(source);
}

TEST(IconCrop, CornersAreRoundedAndTheRestIsOpaque) {
    const std::string source = WriteSource();
    const Icon icon = RunCrop(source + " 0 0 30 64");
    ASSERT_EQ(icon.exitCode, 0);
    ASSERT_EQ(icon.width, 64);
    // The corner radius is 8 pixels at this size.
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {1, 1}}) {
        EXPECT_EQ(PixelAt(icon, x, y)[3], 0) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{32, 32}, {32, 0}, {0, 32}, {63, 32}, {8, 8}, {3, 8}}) {
        EXPECT_EQ(PixelAt(icon, x, y)[3], 255) << x << "," << y;
    }
    // On the curve the edge is smoothed, neither clear nor opaque.
    const int edge = PixelAt(icon, 2, 2)[3];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    std::filesystem::remove(source);
}

TEST(IconCrop, RefusesSquaresOutsideThePictureAndBadArguments) {
    const std::string source = WriteSource();
    struct Case {
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {source + " 0 0 31 16", 2},  // taller than the picture
        {source + " 11 0 30 16", 2}, // past the right edge
        {source + " 0 1 30 16", 2},  // past the bottom
        {source + " -1 0 10 16", 2},        {source + " 0 0 0 16", 2},
        {source + " 0 0 10 0", 2},          {source + " 0 0 10 1025", 2},
        {source + " 0 0 10 1x", 2},         {source + " 0 0 10", 2},
        {source + " 0 0 2147483647 16", 2}, {TempPath("no_such_picture") + " 0 0 10 16", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Icon icon = RunCrop(c.arguments);
        EXPECT_EQ(icon.exitCode, c.exitCode);
        EXPECT_TRUE(icon.rgba.empty());
    }
    std::filesystem::remove(source);
}

} // namespace
