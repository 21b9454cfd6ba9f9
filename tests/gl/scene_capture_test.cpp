// scene-capture as its users run it: a 1024 x 768 PNG of the scene, the same for the same
// time and seed, the assets of another folder as the program would show them, animations
// whose frames are the stills 40 ms apart, refused arguments named with what they take, an
// output that cannot be written refused before the render, and no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "mesh/figure_parts.h"
#include "tests/support/files.h"
#include "tools/common/png_io.h"
#include "tools/common/webp_io.h"

namespace {

struct Capture {
    int exitCode;
    int width, height;
    std::vector<std::uint8_t> rgba;
};

std::string TempFile(const std::string& name, const std::string& extension) {
    return (std::filesystem::temp_directory_path() /
            ("scene_capture_test_" + std::to_string(::getpid()) + "_" + name + extension))
        .string();
}

std::string TempPng(const std::string& name) {
    return TempFile(name, ".png");
}

// The tool with these arguments, behind prefix (a command that starts it, such as
// prlimit), its errors into errors (or nowhere).
int RunTool(const std::string& arguments, const std::string& out, const std::string& prefix = "",
            const std::string& errors = "/dev/null") {
    std::filesystem::remove(out);
    const std::string command = prefix + std::string(SCENE_BIN_DIR) + "/scene-capture " +
                                arguments + " --out " + out + " 2>" + errors;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Capture RunCapture(const std::string& arguments, const std::string& out) {
    Capture capture{RunTool(arguments, out), 0, 0, {}};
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

// Pixels of exactly the magenta that a missing picture leaves in the shared image buffer.
long MagentaPixels(const Capture& capture) {
    long count = 0;
    for (std::size_t i = 0; i + 3 < capture.rgba.size(); i += 4) {
        const bool magenta =
            capture.rgba[i] == 255 && capture.rgba[i + 1] == 0 && capture.rgba[i + 2] == 255;
        count += magenta ? 1 : 0;
    }
    return count;
}

// A fresh folder holding copies of the default assets but the ones left out.
std::filesystem::path AssetFolder(const std::string& name,
                                  const std::vector<std::string>& leftOut) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("scene_capture_test_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* file : FIGURE_FILES) {
        if (std::find(leftOut.begin(), leftOut.end(), file) == leftOut.end()) {
            std::filesystem::copy_file(std::filesystem::path(SCENE_BIN_DIR) / file, folder / file);
        }
    }
    return folder;
}

// Under an address-space limit the tool renders the picture it renders without one, or
// says why it cannot and ends with 1: never an abort, a crash or a hang (llvmpipe's
// threads would take the address space; under a limit the drawing stays in one thread).
TEST(SceneCapture, UnderAnAddressSpaceLimitRendersTheSamePictureOrSaysWhyNot) {
    const Capture free = RunCapture("--time 3 --seed 500", TempPng("free"));
    ASSERT_EQ(free.exitCode, 0);
    const std::string errors = TempFile("errors", ".txt");
    struct Case {
        const char* bytes;
        bool renders;
    };
    for (const Case c : {Case{"2000000000", true}, Case{"1500000000", true},
                         Case{"1000000000", true}, Case{"150000000", false}}) {
        const std::string out = TempPng("limited");
        const int exitCode =
            RunTool("--time 3 --seed 500", out,
                    std::string("timeout 120 prlimit --as=") + c.bytes + " ", errors);
        std::ifstream in(errors);
        const std::string said((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (c.renders) {
            ASSERT_EQ(exitCode, 0) << c.bytes << " bytes: " << said;
            Capture limited{exitCode, 0, 0, {}};
            ASSERT_TRUE(ReadPng(out, limited.width, limited.height, limited.rgba));
            EXPECT_EQ(limited.rgba, free.rgba) << c.bytes << " bytes";
        } else {
            EXPECT_EQ(exitCode, 1) << c.bytes << " bytes: " << said;
            EXPECT_NE(said.find("scene"), std::string::npos) << said;
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        std::filesystem::remove(out);
    }
    std::filesystem::remove(errors);
}

TEST(SceneCapture, ShowsTheAssetsOfAnotherFolderAsTheProgramWould) {
    const std::string moment = "--time 3 --seed 500";
    const Capture beside = RunCapture(moment, TempPng("beside"));

    const std::filesystem::path copied = AssetFolder("copied", {});
    const std::filesystem::path noBodyPicture = AssetFolder("nobodypicture", {"pop_body.bmp"});
    const std::filesystem::path empty = AssetFolder(
        "empty", std::vector<std::string>(FIGURE_FILES, FIGURE_FILES + FIGURE_FILE_COUNT));
    const Capture fromCopy = RunCapture(moment + " --assets " + copied.string(), TempPng("c"));
    const Capture magenta =
        RunCapture(moment + " --assets " + noBodyPicture.string(), TempPng("m"));
    const Capture nothing = RunCapture(moment + " --assets " + empty.string(), TempPng("e"));
    for (const auto& folder : {copied, noBodyPicture, empty}) {
        std::filesystem::remove_all(folder);
    }

    ASSERT_EQ(beside.exitCode, 0);
    EXPECT_EQ(MagentaPixels(beside), 0);
    // The same six files elsewhere make the same picture.
    ASSERT_EQ(fromCopy.exitCode, 0);
    EXPECT_EQ(fromCopy.rgba, beside.rgba);
    // The body picture beside the program is not used in its place: the clothes turn
    // magenta, and the figures stand where they did.
    ASSERT_EQ(magenta.exitCode, 0);
    EXPECT_GT(MagentaPixels(magenta), FigurePixels(beside) / 4);
    EXPECT_EQ(FigurePixels(magenta), FigurePixels(beside));
    // No meshes in the folder: no figures, only the sky.
    ASSERT_EQ(nothing.exitCode, 0);
    ASSERT_EQ(nothing.width, 1024);
    EXPECT_EQ(FigurePixels(nothing), 0);
}

struct Animation {
    int exitCode;
    bool read;
    WebpAnimationRead webp;
};

Animation RunAnimation(const std::string& arguments, const std::string& name) {
    const std::string out = TempFile(name, ".webp");
    Animation animation{RunTool(arguments, out), false, {}};
    animation.read = ReadWebpAnimation(out, animation.webp);
    std::filesystem::remove(out);
    return animation;
}

// Pixels that are sky in the exact frame but off by more than 8 in a channel in the lossy
// one: the figures' ghosts that lossy frames drawn over each other leave behind.
long GhostPixels(const std::vector<std::uint8_t>& exact, const std::vector<std::uint8_t>& lossy) {
    long count = 0;
    for (std::size_t i = 0; i + 3 < exact.size(); i += 4) {
        const bool sky =
            exact[i] == 0 && exact[i + 1] >= 127 && exact[i + 1] <= 128 && exact[i + 2] == 255;
        bool off = false;
        for (std::size_t c = 0; c < 3; ++c) {
            off = off || std::abs(exact[i + c] - lossy[i + c]) > 8;
        }
        count += sky && off ? 1 : 0;
    }
    return count;
}

TEST(SceneCapture, AnimatesAtTwentyFiveFramesASecondAsTheStillsShowIt) {
    const Animation lossless = RunAnimation("--time 3 --seed 500 --seconds 1", "lossless");
    ASSERT_EQ(lossless.exitCode, 0);
    ASSERT_TRUE(lossless.read);
    EXPECT_EQ(lossless.webp.width, 1024);
    EXPECT_EQ(lossless.webp.height, 768);
    EXPECT_EQ(lossless.webp.loopCount, 0);
    EXPECT_EQ(lossless.webp.durationsMs, std::vector<int>(25, 40));
    const std::vector<std::vector<std::uint8_t>>& frames = lossless.webp.frames;
    ASSERT_EQ(frames.size(), 25u);
    // Frame j is the still at 3 s + 40 ms x j, one or two 25 ms steps on from the last.
    for (const auto& [j, time] : {std::pair{0, "3"}, {1, "3.04"}, {2, "3.08"}, {24, "3.96"}}) {
        SCOPED_TRACE(time);
        const Capture still =
            RunCapture(std::string("--seed 500 --time ") + time, TempPng("still"));
        ASSERT_EQ(still.exitCode, 0);
        EXPECT_TRUE(frames[j] == still.rgba);
    }
    for (std::size_t j = 1; j < frames.size(); ++j) {
        EXPECT_FALSE(frames[j] == frames[j - 1]) << "frame " << j;
    }

    // Lossy frames: the same timing, and the sky as clean at the end as at the start.
    const Animation lossy = RunAnimation("--time 3 --seed 500 --seconds 1 --quality 60", "lossy");
    ASSERT_EQ(lossy.exitCode, 0);
    ASSERT_TRUE(lossy.read);
    EXPECT_EQ(lossy.webp.durationsMs, std::vector<int>(25, 40));
    ASSERT_EQ(lossy.webp.frames.size(), 25u);
    EXPECT_FALSE(lossy.webp.frames[24] == frames[24]);
    const long firstGhosts = GhostPixels(frames[0], lossy.webp.frames[0]);
    const long lastGhosts = GhostPixels(frames[24], lossy.webp.frames[24]);
    EXPECT_LT(firstGhosts, 1024L * 768L / 50L);
    EXPECT_LT(lastGhosts, firstGhosts * 5 / 4);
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
    const std::string bin = SCENE_BIN_DIR;
    // 30 s on, the scene would reset again: a capture stays inside one period.
    const std::vector<std::string> refused = {
        "--time 30", "--time -1", "--time abc", "--seed nan", "--frames 3", "--time",
        // A folder that is not there, a file for a folder, no folder at all.
        "--assets " + bin + "/no_such_folder", "--assets " + bin + "/pop_body.x", "--assets",
        "--camera 1", "--camera 1,", "--camera ,1", "--camera 0,11", "--camera -11,0",
        "--camera 1,2,3", "--camera nan,0"};
    for (const std::string& arguments : refused) {
        SCOPED_TRACE(arguments);
        const Capture capture = RunCapture(arguments, TempPng("refused"));
        EXPECT_EQ(capture.exitCode, 2);
        EXPECT_TRUE(capture.rgba.empty());
    }
    // Animations: no frame at all, past the reset period (the last frame at 29 + 1.96 s),
    // a quality out of range or not whole, a missing value.
    for (const std::string arguments :
         {"--seconds 0", "--seconds -1", "--seconds abc", "--seconds 0.01", "--seconds 31",
          "--time 29 --seconds 2", "--seconds 1 --quality 101", "--seconds 1 --quality 50.5",
          "--seconds 1 --quality -1", "--seconds"}) {
        SCOPED_TRACE(arguments);
        const Animation animation = RunAnimation(arguments, "refused");
        EXPECT_EQ(animation.exitCode, 2);
        EXPECT_FALSE(animation.read);
    }
    // An animation that cannot be written is a failure, not a usage error.
    EXPECT_EQ(RunTool("--time 1 --seconds 0.04", bin + "/no_such_folder/scene.webp"), 1);
    // A still under an animation's name, a quality for a still, an animation as a PNG.
    EXPECT_FALSE(RunAnimation("--time 1", "still").read);
    for (const char* arguments : {"--quality 80", "--seconds 1"}) {
        SCOPED_TRACE(arguments);
        const Capture capture = RunCapture(arguments, TempPng("refused"));
        EXPECT_EQ(capture.exitCode, 2);
        EXPECT_TRUE(capture.rgba.empty());
    }
}

// What scene-capture wrote on each stream, run with exactly these arguments.
struct ToolText {
    int exitCode;
    std::string out, err;
    double seconds;
};

ToolText RunForText(const std::string& arguments) {
    const std::string out = TempFile("stdout", ".txt"), err = TempFile("stderr", ".txt");
    const std::string command =
        std::string(SCENE_BIN_DIR) + "/scene-capture " + arguments + " >" + out + " 2>" + err;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    ToolText text{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out),
                  ReadWholeFile(err), taken.count()};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return text;
}

TEST(SceneCapture, HelpGoesToStandardOutputAndSucceeds) {
    const ToolText help = RunForText("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: scene-capture", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--quality Q"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST(SceneCapture, NamesEachRefusedArgumentWithWhatItTakes) {
    const std::string png = " --out " + TempPng("named");
    struct Case {
        std::string arguments;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"--time 30" + png, "--time must be at least 0 and less than 29.9875"},
        {"--time -0.5" + png, "--time must be at least 0"},
        {"--seed 2e9" + png, "--seed must be a number from -1e9 to 1e9; got \"2e9\""},
        {"--camera 0,11" + png, "--camera must be two numbers X,Z, each from -10 to 10"},
        {"--seconds 0.01 --out x.webp", "--seconds must be at least 0.02"},
        {"--seconds 31 --out x.webp", "and at most 30; got \"31\""},
        {"--seconds 1 --quality 50.5 --out x.webp",
         "--quality must be a whole number from 0 to 100"},
        {"--quality 80" + png, "--quality is for animations"},
        {"--time 29 --seconds 2 --out x.webp", "--time and --seconds must end before the reset"},
        {"--assets /no/such/folder" + png, "--assets must name a folder"},
        {"--frames 3" + png, "unknown argument --frames"},
        {"--time", "--time needs a value"},
        {"--out ''", "--out must name a file"},
        // What came from the command line is shown as a terminal may show it: an escape
        // sequence in an argument cannot clear the screen.
        {"\"$(printf 'x\\033[2J')\"" + png, "unknown argument x\\033[2J"},
        {"--seed \"$(printf '1\\033[2J')\"" + png, "got \"1\\033[2J\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolText refused = RunForText(c.arguments);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("scene-capture: "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists("x.webp"));
}

// An output that cannot be written is refused before the render, which for a long
// animation takes minutes, with the system's reason.
TEST(SceneCapture, RefusesAnUnwritableOutputBeforeRenderingWithTheReason) {
    const std::string folder = TempFile("folder", "");
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/plain.txt";
    std::ofstream(file) << "text";
    struct Case {
        std::string out;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {folder + "/no_such_folder/scene.webp", "No such file or directory"},
        {folder + "/plain.txt/scene.webp", "Not a directory"},
        {folder + "/a.webp", "Is a directory"},
    };
    std::filesystem::create_directory(folder + "/a.webp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const ToolText refused = RunForText("--time 0 --seconds 29 --out " + c.out);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "scene-capture: cannot write " + c.out + ": " + c.reason + "\n");
        EXPECT_LT(refused.seconds, 10.0);
    }
    // A file that is there already is written over.
    const std::string png = folder + "/old.png";
    std::ofstream(png) << "old";
    EXPECT_EQ(RunForText("--time 0 --out " + png).exitCode, 0);
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(ReadPng(png, width, height, rgba));
    EXPECT_EQ(width, 1024);
    std::filesystem::remove_all(folder);
}

} // namespace
