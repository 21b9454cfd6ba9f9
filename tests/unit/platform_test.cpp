// The small platform pieces: the key queue, the program's name as a caption, path
// joining and the seeded generator.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/exe_dir.h"
#include "platform/key_queue.h"
#include "platform/random.h"

namespace {

TEST(KeyQueue, HandsOutTheOldestFirstAndDropsTheOldestWhenFull) {
    KeyQueue queue{};
    EXPECT_EQ(PopKeyEntry(queue), "");
    for (int i = 0; i < 17; ++i) {
        PushKeyEntry(queue, std::string(1, char('a' + i)));
    }
    // 17 entries into 15 places: "a" and "b" were dropped.
    for (int i = 2; i < 17; ++i) {
        EXPECT_EQ(PopKeyEntry(queue), std::string(1, char('a' + i)));
    }
    EXPECT_EQ(PopKeyEntry(queue), "");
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
        EXPECT_EQ(CaptionFromExecutableName(c.path), c.caption) << c.path;
    }
    EXPECT_EQ(CaptionFromExecutableName("/x/" + std::string(200, 'n') + ".bin"),
              std::string(127, 'n'));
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
    EXPECT_NEAR(sum / 100, 0.5, 0.1);
    SeedRandom(1234.5);
    for (double r : first) {
        EXPECT_EQ(DrawRandom(), r);
    }
    SeedRandom(1234.5000001);
    EXPECT_NE(DrawRandom(), first[0]);
}

} // namespace
