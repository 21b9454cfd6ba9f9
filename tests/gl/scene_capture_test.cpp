// scene-capture as its users run it: a 1024 x 768 PNG of the scene, the same for the same
// time and seed, refused arguments with a usage line and no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tools/png_io.h"

namespace {

struct Capture {
    int exitCode;
    int width, height;
    std::vector<std::uint8_t> rgba;
};

std::string TempPng(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("scene_capture_test_" + std::to_string(::getpid()) + "_" + name + ".png"))
        .string();
}

Capture RunCapture(const std::string& arguments, const std::string& out) {
    std::filesystem::remove(out);
    const std::string command = std::string(SCENE_BIN_DIR) + "/scene-capture " + arguments +
                                " --out " + out + " 2>/dev/null";
    const int status = std::system(command.c_str());
    Capture capture{WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0, 0, {}};
    if (std::filesystem::exists(out)) {
        ReadPng(out, capture.width, capture.height, capture.rgba);
        std::filesystem::remove(out);
    }
    return capture;
}

// Pixels that are not the sky-blue clear colour (0, 128, 255 as llvmpipe rounds 0.5).
long FigurePixels(const Capture& capture) {
    long count = 0;
    for (std::size_t i = 0; i + 3 < capture.rgba.size(); i += 4) {
        const bool sky = capture.rgba[i] == 0 && capture.rgba[i + 1] >= 127 &&
                         capture.rgba[i + 1] <= 128 && capture.rgba[i + 2] == 255;
        count += sky ? 0 : 1;
    }
    return count;
}

TEST(SceneCapture, WritesTheSceneAndRepeatsItForTheSameTimeAndSeed) {
    const Capture first = RunCapture("--time 3 --seed 500", TempPng("first"));
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_EQ(first.width, 1024);
    ASSERT_EQ(first.height, 768);
    // The five figures cover a good part of the frame, but far from all of it.
    const long figures = FigurePixels(first);
    EXPECT_GT(figures, 1024L * 768L / 50L);
    EXPECT_LT(figures, 1024L * 768L / 2L);

    const Capture again = RunCapture("--time 3 --seed 500", TempPng("again"));
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.rgba, first.rgba);

    // Another moment, another seed: the figures have moved.
    EXPECT_NE(RunCapture("--time 3.5 --seed 500", TempPng("later")).rgba, first.rgba);
    EXPECT_NE(RunCapture("--time 3 --seed 77", TempPng("seeded")).rgba, first.rgba);
}

// The column at the middle of the figure pixels, or -1 without any.
double FigureCentreX(const Capture& capture) {
    double sum = 0.0;
    long count = 0;
    for (std::size_t i = 0; i + 3 < capture.rgba.size(); i += 4) {
        const bool sky = capture.rgba[i] == 0 && capture.rgba[i + 1] >= 127 &&
                         capture.rgba[i + 1] <= 128 && capture.rgba[i + 2] == 255;
        if (!sky) {
            sum += static_cast<double>((i / 4) % 1024);
            ++count;
        }
    }
    return count > 0 ? sum / count : -1.0;
}

TEST(SceneCapture, CameraOffsetMovesTheSceneAsTheCursorKeysWould) {
    // At time 0 the redrawn first frame takes no step: no offset gives the plain picture.
    const Capture start = RunCapture("--time 0 --seed 500", TempPng("start"));
    ASSERT_EQ(start.exitCode, 0);
    EXPECT_EQ(RunCapture("--time 0 --seed 500 --camera 0,0", TempPng("zero")).rgba, start.rgba);
    const Capture startRight = RunCapture("--time 0 --seed 500 --camera 0.5,0", TempPng("startR"));
    EXPECT_GT(FigureCentreX(startRight), FigureCentreX(start) + 50.0);

    // Later on the offset is kept through every step.
    const Capture plain = RunCapture("--time 3 --seed 500", TempPng("plain"));
    const Capture right = RunCapture("--time 3 --seed 500 --camera 0.5,0", TempPng("right"));
    const Capture left = RunCapture("--time 3 --seed 500 --camera -0.5,0", TempPng("left"));
    EXPECT_GT(FigureCentreX(right), FigureCentreX(plain) + 50.0);
    EXPECT_LT(FigureCentreX(left), FigureCentreX(plain) - 50.0);
    // Two units further away the figures cover well under half as much.
    const Capture back = RunCapture("--time 3 --seed 500 --camera 0,-2", TempPng("back"));
    EXPECT_LT(2 * FigurePixels(back), FigurePixels(plain));
    EXPECT_GT(FigurePixels(back), 0);
}

TEST(SceneCapture, RefusesBadArgumentsAndWritesNothing) {
    // 30 s on, the scene would reset again: a capture stays inside one period.
    for (const char* arguments :
         {"--time 30", "--time -1", "--time abc", "--seed nan", "--frames 3", "--time",
          "--camera 1", "--camera 1,", "--camera ,1", "--camera 0,11", "--camera -11,0",
          "--camera 1,2,3", "--camera nan,0"}) {
        SCOPED_TRACE(arguments);
        const Capture capture = RunCapture(arguments, TempPng("refused"));
        EXPECT_EQ(capture.exitCode, 2);
        EXPECT_TRUE(capture.rgba.empty());
    }
}

} // namespace
