// scene-preview's two pieces without a window: the watch that tells when the six files
// have changed and come to rest, and the verdict the caption carries.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/files.h"
#include "tools/check/asset_check.h"
#include "tools/preview/folder_watch.h"

namespace fs = std::filesystem;

namespace {

class FolderWatchTest : public ::testing::Test {
  public:
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("preview-watch-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
        for (const char* name : FIGURE_FILES) {
            Write(name, "first");
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Write(const char* name, const std::string& text) {
        WriteWholeFile((folder / name).string(), text);
    }
};

bool Settled(FolderWatch& watch, double now) {
    return WatchFolder(watch, now) == WatchEvent::Settled;
}

// Each kind of change to a file counts, and is told once it has rested for 200 ms.
TEST_F(FolderWatchTest, EveryKindOfChangeIsToldOnceItHasRested) {
    struct {
        const char* what;
        std::function<void(FolderWatchTest&)> change;
    } const changes[] = {
        {"grown", [](FolderWatchTest& t) { t.Write("pop_hair.x", "first and more"); }},
        {"cut", [](FolderWatchTest& t) { t.Write("pop_body.bmp", "fi"); }},
        {"written again, same size",
         [](FolderWatchTest& t) {
             t.Write("pop_face.x", "other");
             // A file system may keep coarse times: the new time is set outright.
             fs::last_write_time(t.folder / "pop_face.x",
                                 fs::last_write_time(t.folder / "pop_face.x") +
                                     std::chrono::seconds(5));
         }},
        {"made unreadable, size and time kept",
         [](FolderWatchTest& t) { fs::permissions(t.folder / "pop_hair.bmp", fs::perms::none); }},
        {"removed", [](FolderWatchTest& t) { fs::remove(t.folder / "pop_face.bmp"); }},
        {"made", [](FolderWatchTest& t) { t.Write("pop_face.bmp", "back"); }},
    };
    FolderWatch watch{};
    StartWatch(watch, folder.string(), 0.0);
    double t = 0.0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Settled(watch, t += 0.1)) << "nothing changed yet";
        c.change(*this);
        const double written = t;
        bool told = false;
        constexpr double CALL_PERIOD = 0.05;
        while (!told && t < written + 1.0) {
            told = Settled(watch, t += CALL_PERIOD);
        }
        EXPECT_TRUE(told);
        // Seen at the first look after the write, told 200 ms after that look (each of the
        // two at a call, so up to a call later).
        EXPECT_GE(t - written, SETTLE_TIME);
        EXPECT_LE(t - written, LOOK_PERIOD + SETTLE_TIME + 2 * CALL_PERIOD + 1e-9);
        EXPECT_FALSE(Settled(watch, t += 0.5)) << "told only once";
    }
}

// A file written in two steps, the second before the first has rested, is told once,
// after the second.
TEST_F(FolderWatchTest, AFileStillBeingWrittenIsToldOnlyAfterItsLastWrite) {
    FolderWatch watch{};
    StartWatch(watch, folder.string(), 0.0);
    Write("pop_hair.x", "#vert\n3;\n");
    EXPECT_FALSE(Settled(watch, 0.1));
    EXPECT_FALSE(Settled(watch, 0.2));
    Write("pop_hair.x", "#vert\n3;\n0;0;0;\n");
    // The second write is seen at 0.25, where the system tells of it, else at the look
    // of 0.35; told 200 ms after that.
    EXPECT_FALSE(Settled(watch, 0.25));
    EXPECT_FALSE(Settled(watch, 0.35));
    EXPECT_FALSE(Settled(watch, 0.44));
    const bool told = Settled(watch, 0.5) || Settled(watch, 0.55);
    EXPECT_TRUE(told);
    EXPECT_FALSE(Settled(watch, 2.0));
}

// A file renamed into place is whole when it lands: told at the first call after the
// system's word of it, before any look is due and with no rest. A file of another name
// (the one being written beside it) brings no look.
TEST_F(FolderWatchTest, AFileRenamedIntoPlaceIsToldAsSoonAsItLands) {
    FolderWatch watch{};
    StartWatch(watch, folder.string(), 0.0);
    if (watch.events.handle == -1) {
        StopWatch(watch);
        GTEST_SKIP() << "this system gives no word of a folder's files";
    }
    // The clock stays short of LOOK_PERIOD: only the system's word can bring a look.
    constexpr double BEFORE_ANY_LOOK = LOOK_PERIOD / 2;
    for (const char* name : {"pop_hair.x", "pop_body.bmp"}) {
        SCOPED_TRACE(name);
        StartWatch(watch, folder.string(), 0.0);
        const fs::path beside = folder / (std::string(name) + ".saving");
        std::ofstream(beside, std::ios::binary) << "the new file";
        EXPECT_FALSE(Settled(watch, BEFORE_ANY_LOOK));
        fs::rename(beside, folder / name);
        // Windows hands its word over a moment later.
        bool told = false;
        const auto start = std::chrono::steady_clock::now();
        while (!told && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
            told = Settled(watch, BEFORE_ANY_LOOK);
        }
        EXPECT_TRUE(told);
        EXPECT_FALSE(Settled(watch, 1.0)) << "told only once";
    }
    StopWatch(watch);
}

// A file saved twenty times a second never rests, and is still told at least once a
// second, each time MAX_WAIT after the look that found the run's first change.
TEST_F(FolderWatchTest, ChangesThatNeverRestAreToldOnceTheyHaveWaited) {
    FolderWatch watch{};
    StartWatch(watch, folder.string(), 0.0);
    std::vector<double> told;
    double t = 0.0;
    for (int save = 1; save <= 60; save++) { // 3 s of saves, 50 ms apart
        Write("pop_body.bmp", std::string(static_cast<std::size_t>(save), 'x'));
        for (int call = 0; call < 5; call++) {
            if (Settled(watch, t += 0.01)) {
                told.push_back(t);
            }
        }
    }
    ASSERT_GE(told.size(), 3u);
    double last = 0.0;
    for (double when : told) {
        EXPECT_LE(when - last, LOOK_PERIOD + MAX_WAIT + 0.011) << when;
        last = when;
    }
}

// A folder deleted or renamed is told once, and nothing is loaded while it is gone;
// back (with the same files or others), it counts as a change.
TEST_F(FolderWatchTest, AFolderGoneIsToldOnceAndItsReturnIsAChange) {
    FolderWatch watch{};
    StartWatch(watch, folder.string(), 0.0);
    const fs::path away = folder.string() + "-away";
    Write("pop_hair.x", "half written");
    EXPECT_EQ(WatchFolder(watch, 0.1), WatchEvent::None); // seen, not yet rested
    fs::rename(folder, away);
    EXPECT_EQ(WatchFolder(watch, 0.2), WatchEvent::FolderGone);
    for (int look = 3; look < 30; look++) {
        EXPECT_EQ(WatchFolder(watch, 0.1 * look), WatchEvent::None) << look;
    }
    fs::rename(away, folder);
    EXPECT_EQ(WatchFolder(watch, 3.05), WatchEvent::None); // seen back here
    EXPECT_EQ(WatchFolder(watch, 3.2), WatchEvent::None);
    EXPECT_EQ(WatchFolder(watch, 3.3), WatchEvent::Settled);
    EXPECT_EQ(WatchFolder(watch, 4.0), WatchEvent::None);
}

Finding Problem() {
    return Finding{Severity::Problem, 1, 1, "kind", "text"};
}
Finding Note() {
    return Finding{Severity::Note, 1, 1, "kind", "text"};
}

FileCheck File(const char* name, std::vector<Finding> findings) {
    FileCheck file{};
    file.name = name;
    file.findings = std::move(findings);
    return file;
}

TEST(CheckVerdict, CountsTheProblemsAndNamesTheirFiles) {
    struct {
        std::vector<FileCheck> files;
        int problems, notes;
        const char* verdict;
    } const cases[] = {
        {{File("pop_body.x", {Note()})}, 0, 1, "as intended"},
        {{File("pop_body.x", {Problem(), Note(), Problem()}), File("pop_hair.x", {Note()})},
         2,
         2,
         "pop_body.x: 2 problems"},
        {{File("pop_body.x", {Problem()})}, 1, 0, "pop_body.x: 1 problem"},
        {{File("pop_body.x", {Problem()}), File("pop_face.bmp", {Problem()})},
         3, // one more in what the scene shows of them
         0,
         "3 problems in pop_body.x, pop_face.bmp"},
        {{File("pop_body.x", {})}, 1, 0, "1 problem in how the files go together"},
    };
    for (const auto& c : cases) {
        CheckResult result{};
        result.folderMode = true;
        result.files = c.files;
        result.problems = c.problems;
        result.notes = c.notes;
        EXPECT_EQ(CheckVerdict(result), c.verdict);
    }
}

// On a real folder the verdict says what the last line of scene-check's report says.
TEST_F(FolderWatchTest, TheVerdictAgreesWithTheReport) {
    Write("pop_body.x", "#vert\n3;\n0;0;0;\n1;0;0;\n0;1;0;\n#tri\n1;\n3;0,1,5;\n");
    const CheckResult result = CheckAssets(folder.string(), ReadAssetFolder(folder.string()));
    ASSERT_GT(result.problems, 0);
    const std::string verdict = CheckVerdict(result);
    const std::string text = FormatText(result);
    const std::string count = std::to_string(result.problems) + " problems";
    EXPECT_NE(verdict.find(count), std::string::npos) << verdict;
    EXPECT_NE(text.find("\n" + count + ": in "), std::string::npos) << text;
    for (const FileCheck& file : result.files) {
        const bool named = text.rfind(file.name) > text.rfind(count);
        EXPECT_EQ(verdict.find(file.name) != std::string::npos, named) << file.name;
    }
}

} // namespace
