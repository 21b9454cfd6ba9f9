// The small platform pieces: the key queue, the program's name as a caption, path
// joining, the seeded generator and the scene's place in a larger window.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/asset_dir.h"
#include "platform/executable.h"
#include "platform/key_queue.h"
#include "platform/letterbox.h"
#include "platform/random.h"

namespace {

// Checks the small platform helpers mostly at their limits: a full and an empty queue, an overlong
// caption, the ends of the random range, windows without area. The queue is a local value handed
// to each call, while SeedRandom sets state that the following DrawRandom calls advance, so there
// the order of calls matters. The executable tests also ask about the running test program itself,
// so they depend on its name and place.
TEST(KeyQueue, HandsOutTheOldestFirstAndDropsTheOldestWhenFull) {
    KeyQueue queue{};
    // An empty queue answers with an empty string, so a caller can poll it without asking first
    // whether an entry waits.
    EXPECT_EQ(PopKeyEntry(queue), "");
    for (int i = 0; i < 17; ++i) {
        PushKeyEntry(queue, std::string(1, char('a' + i)));
    }
    // 17 entries into 15 places: "a" and "b" were dropped.
    for (int i = 2; i < 17; ++i) {
        EXPECT_EQ(PopKeyEntry(queue), std::string(1, char('a' + i)));
    }
    EXPECT_EQ(PopKeyEntry(queue), "");
    // An entry can be longer than one byte: the close entry is 0xff followed by k, and it comes
    // out whole in one pop.
    PushKeyEntry(queue, CLOSE_ENTRY);
    PushKeyEntry(queue, ESCAPE_ENTRY);
    EXPECT_EQ(PopKeyEntry(queue), std::string("\xffk"));
    EXPECT_EQ(PopKeyEntry(queue), std::string("\x1b"));
    PushKeyEntry(queue, "x");
    ClearKeyQueue(queue);
    EXPECT_EQ(PopKeyEntry(queue), "");
}

TEST(ExecutableName, DropsTheDirectoryAndTheLastExtension) {
    struct {
        const char* path;
        const char* caption;
    } const cases[] = {
        {"/opt/scene/scene.exe", "scene"}, {"my.scene.exe", "my.scene"},
        {"/usr/lib/scene/scene", "scene"}, {"/a.dir/scene", "scene"},
        {"/tmp/my.scene", "my"},           {"noextension", "noextension"},
    };
    for (const auto& c : cases) {
        // Only a dot after the last slash starts an extension, so the dot in "/a.dir/scene" cuts
        // nothing.
        EXPECT_EQ(CaptionFromExecutableName(c.path), c.caption) << c.path;
    }
    // The caption is cut to 127 characters, here from a name of 200.
    EXPECT_EQ(CaptionFromExecutableName("/x/" + std::string(200, 'n') + ".bin"),
              std::string(127, 'n'));
    // This ties the test to the name of its own program: a renamed build target needs a new value
    // here.
    EXPECT_EQ(ExecutableCaption(), "unit_platform_test");
}

TEST(ExecutableDirectory, IsTheRealDirectoryOfTheRunningProgram) {
    std::string directory = ExecutableDirectory();
    ASSERT_FALSE(directory.empty());
    // An absolute path ("/..." here, "C:/..." on Windows) with '/' between folders.
    EXPECT_TRUE(std::filesystem::u8path(directory).is_absolute()) << directory;
    EXPECT_EQ(directory.find('\\'), std::string::npos) << directory;
    EXPECT_NE(directory.back(), '/');
    const std::string program = ExecutablePath();
    // Searching backwards from position 0 can match only at the very start, so 0 means the
    // program's path begins with the directory and a slash.
    EXPECT_EQ(program.rfind(directory + "/", 0), 0u) << program;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::u8path(program))) << program;
    EXPECT_EQ(JoinPath(directory, "pop_body.x"), directory + "/pop_body.x");
}

TEST(Random, IsUniformInTheHalfOpenUnitIntervalAndRepeatsForTheSameSeed) {
    SeedRandom(1234.5);
    double first[100];
    std::set<double> distinct;
    double sum = 0;
    for (double& r : first) {
        r = DrawRandom();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        distinct.insert(r);
        sum += r;
    }
    EXPECT_EQ(distinct.size(), 100u);
    // The mean of 100 uniform draws strays by about 0.03, so 0.1 is a wide margin, and the fixed
    // seed makes the outcome repeatable.
    EXPECT_NEAR(sum / 100, 0.5, 0.1);
    SeedRandom(1234.5);
    for (double r : first) {
        EXPECT_EQ(DrawRandom(), r);
    }
    // The seeds differ by 1e-7, which a float near 1234.5 cannot hold: narrowing the seed would
    // make both sequences the same.
    SeedRandom(1234.5000001);
    EXPECT_NE(DrawRandom(), first[0]);
}

// The scene's area in windows of other sizes: sway's tile, full screen on a display
// without 1024 x 768, taller than 4:3, odd remainders, and the degenerate sizes.
TEST(LetterboxArea, IsTheLargestCentred4By3AreaInsideTheWindow) {
    // Sizes and margins round down. For 1920 x 1055 the width is 1055 * 4 / 3 = 1406 and the left
    // margin (1920 - 1406) / 2 = 257; for 1025 x 768 the one spare column gives a margin of 0.
    struct {
        int width, height;
        SceneArea area;
    } const cases[] = {
        {1024, 768, {0, 0, 1024, 768}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {1920, 1055, {257, 0, 1406, 1055}},
        {1280, 1024, {0, 32, 1280, 960}},
        {1025, 768, {0, 0, 1024, 768}},
        {800, 601, {0, 0, 800, 600}},
        {1, 1, {0, 0, 1, 0}},
        {0, 768, {0, 0, 0, 0}},
        {1024, -1, {0, 0, 0, 0}},
        {65536, 49152, {0, 0, 65536, 49152}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SceneArea area = LetterboxArea(c.width, c.height);
        EXPECT_EQ(area.x, c.area.x);
        EXPECT_EQ(area.y, c.area.y);
        EXPECT_EQ(area.width, c.area.width);
        EXPECT_EQ(area.height, c.area.height);
    }
}

} // namespace
