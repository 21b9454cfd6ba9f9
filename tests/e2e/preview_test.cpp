// scene-preview as a figure maker runs it, under Xvfb: on a copy of the default folder,
// with files of that folder replaced, broken and rewritten while it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "session.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"

namespace {

constexpr const char* REPORT_START = "scene-check: the six asset files in ";
// Enough pixels to be part of a figure rather than a stray edge.
constexpr long MIN_FIGURE_PIXELS = 500;

// The preview on a copy of the default folder, its stdout kept in the session directory.
struct Preview {
    Session session;
    std::string folder;
    std::string stdoutPath;
};

// launcher goes before the preview's path in the script that starts it.
bool StartPreview(Preview& preview, std::string& message, const std::string& options = "",
                  const std::string& launcher = "") {
    Session& session = preview.session;
    if (!OpenSession(session, message)) {
        return false;
    }
    preview.folder = session.directory + "/figure";
    preview.stdoutPath = session.directory + "/stdout.txt";
    mkdir(preview.folder.c_str(), 0755);
    for (const char* name : FIGURE_FILES) {
        if (!CopyFile(ProgramDirectory(ProgramUnderTest()) + "/" + name,
                      preview.folder + "/" + name)) {
            message = std::string("cannot copy ") + name;
            return false;
        }
    }
    // The session launches a program without arguments: a script that becomes the
    // preview (exec keeps the pid that the window carries) gives it its own.
    const std::string script = session.directory + "/preview.sh";
    std::ofstream(script) << "#!/bin/sh\nexec " << launcher << " '"
                          << ProgramBeside("scene-preview") << "' " << options << " '"
                          << preview.folder << "' > '" << preview.stdoutPath << "'\n";
    chmod(script.c_str(), 0755);
    return LaunchInSession(session, script, message) && WaitUntilShown(session, message);
}

std::string Stdout(const Preview& preview) {
    return ReadWholeFile(preview.stdoutPath);
}

// A report is whole once its last paragraph, the one-line summary, has been written.
bool EndsWithSummary(const std::string& text) {
    const std::size_t gap = text.rfind("\n\n");
    return gap != std::string::npos && text.size() >= 2 &&
           text.compare(text.size() - 2, 2, ".\n") == 0 &&
           text.find('\n', gap + 2) == text.size() - 1;
}

// The last report on stdout, once there are at least this many; "" on timeout.
std::string WaitForReport(Preview& preview, long reports, double timeoutSeconds) {
    const double start = NowSeconds();
    while (NowSeconds() - start < timeoutSeconds && IsRunning(preview.session.run)) {
        const std::string text = Stdout(preview);
        if (CountInFile(preview.stdoutPath, REPORT_START) >= reports && EndsWithSummary(text)) {
            return text.substr(text.rfind(REPORT_START));
        }
        SleepSeconds(0.01);
    }
    return "";
}

// What scene-check says of the folder, stdout and stderr.
std::string SceneCheckOf(const Preview& preview) {
    const std::string out = preview.session.directory + "/scene-check.txt";
    RunToEnd({ProgramBeside("scene-check"), preview.folder}, EXIT_TIMEOUT, out);
    return ReadWholeFile(out);
}

// Pixels of the plain green that no default picture holds.
long GreenPixels(const Picture& picture) {
    return std::count_if(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) {
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        return r < 40 && g > 210 && b < 40;
    });
}

std::vector<std::uint8_t> GreenBmp() {
    bmpfile::BmpFields f;
    f.width = 256;
    f.height = 256;
    f.pixelData =
        bmpfile::PackRows(std::vector<std::uint32_t>(256 * 256, 0xFF00FF00u), 256, 256, 24, false);
    return bmpfile::EncodeBmp(f);
}

std::string Caption(Preview& preview) {
    return ReadCaption(preview.session.server.display, preview.session.window);
}

// A scene starts with the figures 1 to 3 units up and rising: with most crowds they are
// out of the picture for a while. The crowd of seed 12 keeps several in view through the
// first 2 s (checked with scene-capture --seed 12 at 0 to 2 s).
constexpr const char* CROWD_IN_VIEW = "--seed 12";

// Pixels that are not sky: the figures.
long FigurePixels(const Picture& picture) {
    return MeasureFigures(picture, 0, picture.height).count;
}

// The whole crowd stands in view about 4.5 s after the scene starts.
constexpr double CROWD_SETTLED = 5.0;

// What a save must give: the first frame with it within this long of the save.
constexpr double RELOAD_LATENCY = 0.5;

// Captures until shows(picture) holds or the time is up; the capture before the one
// that showed it is kept in before. The seconds from since to the showing capture.
template <typename Shows>
double CaptureUntil(Session& session, double since, double timeout, Shows shows, Picture& before,
                    Picture& shown) {
    Picture last = before;
    while (NowSeconds() - since < timeout && Capture(session, shown)) {
        if (shows(shown)) {
            before = last;
            return NowSeconds() - since;
        }
        last = shown;
    }
    return -1.0;
}

bool SaveInPlace(const std::string& path, const std::string& bytes) {
    return WriteWholeFile(path, bytes);
}

// As the tools (and many editors) save: beside the file, then renamed over it.
bool SaveByRename(const std::string& path, const std::string& bytes) {
    const std::string beside = path + ".saving";
    return WriteWholeFile(beside, bytes) && std::rename(beside.c_str(), path.c_str()) == 0;
}

// Saves bytes at path and captures until the figures show the green picture (or, when
// greenShows is false, ours again): the seconds from the save to that capture, -1 when it
// never came within 3 s. before is the capture taken just before the save (or the last
// one before the showing one, see CaptureUntil).
double SaveAndTimeShown(Session& session, bool (*save)(const std::string&, const std::string&),
                        const std::string& path, const std::string& bytes, bool greenShows,
                        Picture& before, Picture& shown) {
    if (!Capture(session, before) || !save(path, bytes)) {
        return -1.0;
    }
    return CaptureUntil(
        session, NowSeconds(), 3.0,
        [greenShows](const Picture& p) {
            return greenShows ? GreenPixels(p) >= MIN_FIGURE_PIXELS : GreenPixels(p) < 50;
        },
        before, shown);
}

TEST(Preview, ReportsReloadsOnChangeAndEndsWithEscape) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message, CROWD_IN_VIEW)) << message;
    Session& session = preview.session;

    // At start: scene-check's report for the folder, word for word, and its verdict
    // beside the program's own caption.
    const std::string first = WaitForReport(preview, 1, REPORT_TIMEOUT);
    EXPECT_EQ(first, SceneCheckOf(preview));
    EXPECT_EQ(Caption(preview), "scene-preview - as intended");
    const std::string report = WaitForReportCaption(session, REPORT_TIMEOUT);
    long triangles = 0, frameRate = 0;
    const std::size_t mark = report.find(" - ");
    ASSERT_NE(mark, std::string::npos) << report;
    EXPECT_TRUE(ParseReport(report.substr(0, mark), triangles, frameRate)) << report;
    EXPECT_EQ(report.substr(mark), " - as intended");
    // The same words in the legacy caption, which SDL writes in Latin-1 (the frame rate in
    // it may have moved on since).
    const std::string legacy = ReadLegacyCaption(session.server.display, session.window);
    EXPECT_EQ(legacy.rfind("Scene triangles=", 0), 0u) << legacy;
    EXPECT_EQ(legacy.substr(std::min(legacy.size(), legacy.find(" - "))), " - as intended")
        << legacy;

    // A plain green body picture shows on the figures within 2 s of being written.
    Picture before;
    ASSERT_TRUE(Capture(session, before));
    ASSERT_LT(GreenPixels(before), 50) << "the default figure has no such green";
    const std::vector<std::uint8_t> green = GreenBmp();
    // Written over in place, as a painting program saves.
    WriteWholeFile(preview.folder + "/pop_body.bmp", std::string(green.begin(), green.end()));
    const double written = NowSeconds();
    Picture after;
    long greenPixels = 0;
    while (greenPixels < MIN_FIGURE_PIXELS && NowSeconds() - written < 2.0 &&
           Capture(session, after)) {
        greenPixels = GreenPixels(after);
    }
    EXPECT_GE(greenPixels, MIN_FIGURE_PIXELS) << "no green within 2 s" << SessionLog(session);
    std::printf("green on the figures %.0f ms after the picture was written\n",
                (NowSeconds() - written) * 1000.0);
    EXPECT_FALSE(WaitForReport(preview, 2, 1.0).empty());

    // A broken hair mesh, written in two steps with a reload between them: the preview
    // goes on, and the report and the caption name the file.
    const std::string hairPath = preview.folder + "/pop_hair.x";
    const std::string hair = ReadWholeFile(hairPath);
    WriteWholeFile(hairPath, hair.substr(0, hair.size() / 3));
    ASSERT_FALSE(WaitForReport(preview, 3, 5.0).empty()) << SessionLog(session);
    {
        std::ofstream rest(hairPath, std::ios::binary | std::ios::app);
        rest << "#tri\n1;\n3;0,1,70000;\n"; // a second "#tri" whose index names no vertex
    }
    const std::string broken = WaitForReport(preview, 4, 5.0);
    EXPECT_NE(broken.find("problem"), std::string::npos) << broken;
    EXPECT_NE(broken.substr(broken.rfind("\n\n")).find("in pop_hair.x"), std::string::npos)
        << broken;
    EXPECT_EQ(broken, SceneCheckOf(preview));
    std::string caption;
    const double start = NowSeconds();
    while (caption.find("pop_hair.x") == std::string::npos && NowSeconds() - start < 2.0) {
        caption = Caption(preview);
        SleepSeconds(0.02);
    }
    EXPECT_NE(caption.find("- pop_hair.x: "), std::string::npos) << caption;
    EXPECT_TRUE(IsRunning(session.run)) << SessionLog(session);

    // Mended, the figure is whole again.
    WriteWholeFile(hairPath, hair);
    EXPECT_NE(WaitForReport(preview, 5, 5.0).find("Everything will look as intended."),
              std::string::npos);

    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "Escape");
    const ExitResult exit = WaitForExit(session.run, EXIT_TIMEOUT);
    EXPECT_TRUE(exit.inTime && exit.exited && exit.exitCode == 0)
        << exit.exitCode << SessionLog(session);
}

// Wrong arguments end it before any window opens, with the usage on stderr.
TEST(Preview, RefusesWrongArgumentsWithExitCodeTwo) {
    const std::string folder = MakeTempDirectory();
    const std::string out = folder + "/out.txt";
    struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    } const cases[] = {
        {{"--help"}, 0, "usage: scene-preview [--seed N] [DIR]"},
        {{folder + "/missing"}, 2, "is not a folder"},
        {{"--seed", "abc", folder}, 2, "--seed takes a number"},
        {{"--seed", "2e9", folder}, 2, "--seed takes a number"},
        {{"--seed"}, 2, "--seed takes a number"},
        {{"--fast", folder}, 2, "unknown option --fast"},
        {{folder, folder}, 2, "one folder only"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ProgramBeside("scene-preview")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ExitResult result = RunToEnd(argv, EXIT_TIMEOUT, out);
        EXPECT_TRUE(result.inTime && result.exited) << argv.back();
        EXPECT_EQ(result.exitCode, c.exitCode) << argv.back();
        EXPECT_NE(ReadWholeFile(out).find(c.says), std::string::npos) << ReadWholeFile(out);
    }
    RemoveDirectoryTree(folder);
}

// Space holds the picture still while the scene is frozen; a second Space lets it go on.
TEST(Preview, SpaceFreezesTheAnimation) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message, "--seed 1000")) << message;
    Session& session = preview.session;
    SleepSeconds(1.0);
    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "space");
    SleepSeconds(0.3);
    Picture a, b, c;
    ASSERT_TRUE(Capture(session, a));
    SleepSeconds(0.7);
    ASSERT_TRUE(Capture(session, b));
    EXPECT_EQ(CountChangedPixels(a, b, 0, a.height), 0);
    TapKey(session.server.display, "space");
    SleepSeconds(0.5);
    ASSERT_TRUE(Capture(session, c));
    EXPECT_GT(CountChangedPixels(b, c, 0, b.height), MIN_FIGURE_PIXELS);
}

// A save swaps the new figure into the running scene: the crowd stays where it stood, so
// the first frame with the new picture has as many figure pixels as the one before it
// (within 10 %), and it comes within 0.5 s of the save. Saved in place, then by rename.
TEST(Preview, ASaveKeepsTheCrowdInView) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    SleepSeconds(CROWD_SETTLED);
    const std::string bodyPath = preview.folder + "/pop_body.bmp";
    const std::string body = ReadWholeFile(bodyPath);
    const std::vector<std::uint8_t> greenBytes = GreenBmp();
    const std::string green(greenBytes.begin(), greenBytes.end());
    struct {
        const char* how;
        bool (*save)(const std::string&, const std::string&);
        const std::string& bytes;
        bool greenShows; // the new picture is the green one, else ours again
    } const saves[] = {
        {"in place", SaveInPlace, green, true},
        {"by rename", SaveByRename, body, false},
        {"by rename, green", SaveByRename, green, true},
        {"in place, ours", SaveInPlace, body, false},
    };
    long reports = 1;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.how);
        Picture before, shown;
        const double latency = SaveAndTimeShown(session, save.save, bodyPath, save.bytes,
                                                save.greenShows, before, shown);
        ASSERT_EQ(GreenPixels(before) >= MIN_FIGURE_PIXELS, !save.greenShows);
        ASSERT_GE(latency, 0.0) << "the new picture never showed" << SessionLog(session);
        const long was = FigurePixels(before), is = FigurePixels(shown);
        std::printf("saved %s: shown %.0f ms after the save; figure pixels %ld before, %ld in "
                    "the first frame with it\n",
                    save.how, latency * 1000.0, was, is);
        EXPECT_GT(was, 20000) << "the crowd in view before the save";
        EXPECT_NEAR(static_cast<double>(is), static_cast<double>(was), 0.1 * was);
        EXPECT_LT(latency, RELOAD_LATENCY);
        // The report of each save, before the next one.
        ASSERT_FALSE(WaitForReport(preview, ++reports, 2.0).empty());
    }
    EXPECT_TRUE(IsRunning(session.run));
}

// A save while frozen swaps the figure in and stays frozen: the next Space thaws.
TEST(Preview, ASaveWhileFrozenStaysFrozen) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message, CROWD_IN_VIEW)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    SleepSeconds(1.0);
    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "space");
    SleepSeconds(0.3);
    Picture frozen, shown, later, thawed;
    ASSERT_TRUE(Capture(session, frozen));
    const std::vector<std::uint8_t> green = GreenBmp();
    WriteWholeFile(preview.folder + "/pop_body.bmp", std::string(green.begin(), green.end()));
    Picture before = frozen;
    ASSERT_GE(CaptureUntil(
                  session, NowSeconds(), 3.0,
                  [](const Picture& p) { return GreenPixels(p) >= MIN_FIGURE_PIXELS; }, before,
                  shown),
              0.0)
        << SessionLog(session);
    // The same figures in the same places, only the body's picture changed.
    EXPECT_EQ(FigurePixels(shown), FigurePixels(frozen));
    SleepSeconds(0.5);
    ASSERT_TRUE(Capture(session, later));
    EXPECT_EQ(CountChangedPixels(shown, later, 0, shown.height), 0) << "still frozen";
    TapKey(session.server.display, "space");
    SleepSeconds(0.5);
    ASSERT_TRUE(Capture(session, thawed));
    EXPECT_GT(CountChangedPixels(later, thawed, 0, later.height), MIN_FIGURE_PIXELS)
        << "the next Space thaws";
}

// Twenty saves a second never rest for 200 ms; the preview still loads them at least
// once a second while they keep coming.
TEST(Preview, ContinuousSavingStillReloads) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    const std::string bodyPath = preview.folder + "/pop_body.bmp";
    const std::string body = ReadWholeFile(bodyPath);
    const std::vector<std::uint8_t> greenBytes = GreenBmp();
    const std::string green(greenBytes.begin(), greenBytes.end());
    const double start = NowSeconds();
    int saves = 0;
    while (NowSeconds() - start < 5.0) {
        WriteWholeFile(bodyPath, saves++ % 2 == 0 ? green : body);
        SleepSeconds(0.05);
    }
    // Counted at once, before the burst's last save has had time to rest.
    const int reloads = CountInFile(preview.stdoutPath, REPORT_START) - 1;
    std::printf("%d saves in 5 s gave %d reloads while they came\n", saves, reloads);
    EXPECT_GE(reloads, 3) << SessionLog(session);
    EXPECT_TRUE(IsRunning(session.run));
}

// A folder deleted or renamed while the preview runs: the last figure stays on screen
// and a report comes out; back, with a green body picture, the folder is loaded again.
TEST(Preview, AFolderGoneKeepsTheLastFigure) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    SleepSeconds(CROWD_SETTLED);
    Picture before, gone, back;
    ASSERT_TRUE(Capture(session, before));
    const std::string away = preview.folder + "-away";
    ASSERT_EQ(std::rename(preview.folder.c_str(), away.c_str()), 0);
    ASSERT_FALSE(WaitForReport(preview, 2, 2.0).empty()) << "a report on the folder gone";
    SleepSeconds(1.0);
    ASSERT_TRUE(Capture(session, gone));
    // An empty figure would leave the sky alone; the crowd moves on, so its count moves.
    EXPECT_GT(FigurePixels(before), 20000) << "the crowd in view before";
    EXPECT_GT(FigurePixels(gone), 20000) << "the last figure stays";
    EXPECT_LT(CountMagentaPixels(gone), 50) << "no picture was taken from the missing files";
    EXPECT_EQ(CountInFile(preview.stdoutPath, REPORT_START), 2) << "nothing loaded while gone";

    const std::vector<std::uint8_t> green = GreenBmp();
    WriteWholeFile(away + "/pop_body.bmp", std::string(green.begin(), green.end()));
    ASSERT_EQ(std::rename(away.c_str(), preview.folder.c_str()), 0);
    const std::string report = WaitForReport(preview, 3, 2.0);
    EXPECT_EQ(report, SceneCheckOf(preview));
    Picture last = gone;
    EXPECT_GE(CaptureUntil(
                  session, NowSeconds(), 2.0,
                  [](const Picture& p) { return GreenPixels(p) >= MIN_FIGURE_PIXELS; }, last, back),
              0.0)
        << "the folder back is loaded" << SessionLog(session);
}

// Over a hundred reloads the preview's resident memory stays flat: each reload's peak is
// read in the running scene after it, and the first fifty reloads are compared with the
// last fifty. Twenty reloads before them are not counted: the heap and Mesa's caches
// grow to their working size over the first few. Memory is not read while a reload is
// under way (the check and the load hold up to 2 MB more for a few milliseconds, which a
// reading catches or misses by chance). Without a leak the readings still move between
// levels about 1.4 MB apart (the heap hands a draw's memory back to the system and takes
// it again; the rasteriser's threads let go of old textures when they get to it): one
// reload in twenty or so peaks above the rest, or the run settles on the other level
// for a while. So the halves are compared both by their highest peak and by their
// median peak, and memory is flat when either agrees within 1 MB; a leak moves both (a
// figure kept at each reload, about 0.7 MB with its textures, by 35 MB).
TEST(Preview, MemoryStaysFlatOverAHundredReloads) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    const std::string bodyPath = preview.folder + "/pop_body.bmp";
    const std::string body = ReadWholeFile(bodyPath);
    const std::vector<std::uint8_t> greenBytes = GreenBmp();
    const std::string green(greenBytes.begin(), greenBytes.end());
    constexpr int WARM_UP = 20, RELOADS = 100;
    std::vector<long> peaks;
    for (int reload = 1; reload <= WARM_UP + RELOADS; reload++) {
        WriteWholeFile(bodyPath, reload % 2 == 1 ? green : body);
        const double start = NowSeconds();
        while (CountInFile(preview.stdoutPath, REPORT_START) < reload + 1 &&
               NowSeconds() - start < 5.0) {
            SleepSeconds(0.005);
        }
        // The report comes out once the figure has been swapped in; the scene is drawn
        // from it in the next frame, and then read for a while.
        SleepSeconds(0.15);
        long peak = 0;
        for (int i = 0; i < 20; i++) {
            peak = std::max(peak, ReadResidentKilobytes(session.run.pid));
            SleepSeconds(0.005);
        }
        ASSERT_LT(NowSeconds() - start, 5.0) << "reload " << reload << SessionLog(session);
        if (reload > WARM_UP) {
            peaks.push_back(peak);
        }
    }
    const auto median = [](std::vector<long> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const std::vector<long> first(peaks.begin(), peaks.begin() + RELOADS / 2);
    const std::vector<long> last(peaks.begin() + RELOADS / 2, peaks.end());
    const long firstMedian = median(first), lastMedian = median(last);
    const long firstHighest = *std::max_element(first.begin(), first.end());
    const long lastHighest = *std::max_element(last.begin(), last.end());
    std::printf("resident peak after a reload, reloads 1-50 and 51-100: median %ld and %ld kB, "
                "highest %ld and %ld kB\n",
                firstMedian, lastMedian, firstHighest, lastHighest);
    const auto within = [](long a, long b) { return b - a <= 1024 && a - b <= 1024; };
    EXPECT_TRUE(within(firstMedian, lastMedian) || within(firstHighest, lastHighest))
        << "medians " << firstMedian << " and " << lastMedian << " kB, highest " << firstHighest
        << " and " << lastHighest << " kB";
    EXPECT_TRUE(IsRunning(session.run));
}

// A sparse file of size bytes renamed into place at path, as a tool saves: it lands whole.
bool RenameSparseFileInto(const std::string& path, off_t size) {
    const std::string beside = path + ".saving";
    const int descriptor = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0) {
        return false;
    }
    const bool sized = ftruncate(descriptor, size) == 0;
    return close(descriptor) == 0 && sized && std::rename(beside.c_str(), path.c_str()) == 0;
}

// Escape pressed: the seconds until the process is gone.
double SecondsToEndByEscape(Session& session, ExitResult& exit) {
    FocusWindow(session.server.display, session.window);
    const double pressed = NowSeconds();
    TapKey(session.server.display, "Escape");
    exit = WaitForExit(session.run, EXIT_TIMEOUT);
    return NowSeconds() - pressed;
}

// A 1 GB body mesh (sparse: zeros that cost the disk nothing, and seconds to read)
// renamed into the folder: the frames go on while it is read, and Escape pressed during
// the read ends the preview within half a second of what it takes with nothing read.
// Both are held to what this machine gives without a read, since a busy machine
// slows every frame and every start and end of a process.
TEST(Preview, AHugeFileIsReadWhileTheFramesGoOnAndEscapeEndsAtOnce) {
    double idleEnd = 0.0;
    {
        Preview idle;
        std::string message;
        ASSERT_TRUE(StartPreview(idle, message, CROWD_IN_VIEW)) << message;
        ASSERT_FALSE(WaitForReport(idle, 1, REPORT_TIMEOUT).empty());
        ExitResult exit;
        idleEnd = SecondsToEndByEscape(idle.session, exit);
        ASSERT_TRUE(exit.inTime && exit.exited) << SessionLog(idle.session);
    }
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message, CROWD_IN_VIEW)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    // The frames' gaps as the window's contents show them, before and during the read
    // (a read on the frame thread leaves the window still for the whole second).
    int grabs = 0;
    const double before = LongestStillTime(session.server.display, session.window, 1.0, grabs);
    std::printf("before the read: the window stood still for at most %.0f ms (%d grabs)\n",
                before * 1000.0, grabs);
    ASSERT_LT(before, 0.3) << "the crowd moves before the read" << SessionLog(session);

    ASSERT_TRUE(RenameSparseFileInto(preview.folder + "/pop_body.x", off_t(1) << 30));
    const double during = LongestStillTime(session.server.display, session.window, 1.0, grabs);
    std::printf("reading 1 GB: the window stood still for at most %.0f ms (%d grabs)\n",
                during * 1000.0, grabs);
    // The read takes seconds (scene-check's of the same file: 3.7 s); it must still be
    // under way, or nothing was shown of how the frames fare during it.
    ASSERT_EQ(CountInFile(preview.stdoutPath, REPORT_START), 1) << "the read was over too soon";
    EXPECT_LT(during, std::max(0.1, 2.0 * before)) << SessionLog(session);

    ExitResult exit;
    const double ended = SecondsToEndByEscape(session, exit);
    std::printf("Escape: gone %.0f ms after the key with nothing read, %.0f ms during the "
                "read\n",
                idleEnd * 1000.0, ended * 1000.0);
    EXPECT_TRUE(exit.inTime && exit.exited && exit.exitCode == 0)
        << exit.exitCode << SessionLog(session);
    EXPECT_LT(ended, idleEnd + 0.5);
    EXPECT_EQ(CountInFile(preview.stdoutPath, REPORT_START), 1) << "the read was abandoned";
}

// A file renamed into place shows sooner than one written in place, which must rest for
// 200 ms first: by the median of five saves each, at least 100 ms sooner.
TEST(Preview, AFileRenamedIntoPlaceShowsBeforeOneWrittenInPlace) {
    Preview preview;
    std::string message;
    ASSERT_TRUE(StartPreview(preview, message, CROWD_IN_VIEW)) << message;
    Session& session = preview.session;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    const std::string bodyPath = preview.folder + "/pop_body.bmp";
    const std::string body = ReadWholeFile(bodyPath);
    const std::vector<std::uint8_t> greenBytes = GreenBmp();
    const std::string green(greenBytes.begin(), greenBytes.end());
    std::vector<double> latencies[2]; // in place, by rename
    long reports = 1;
    for (int save = 0; save < 10; save++) {
        const bool byRename = save % 2 == 1;
        // Green and ours in turn, so that each save shows.
        const bool greenShows = save % 4 < 2;
        Picture before, shown;
        const double latency =
            SaveAndTimeShown(session, byRename ? SaveByRename : SaveInPlace, bodyPath,
                             greenShows ? green : body, greenShows, before, shown);
        ASSERT_GE(latency, 0.0) << "save " << save << " never showed" << SessionLog(session);
        latencies[byRename].push_back(latency);
        ASSERT_FALSE(WaitForReport(preview, ++reports, 2.0).empty());
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double inPlace = median(latencies[0]), byRename = median(latencies[1]);
    std::printf("from the save to the screen, median of 5: %.0f ms written in place, %.0f ms "
                "renamed into place\n",
                inPlace * 1000.0, byRename * 1000.0);
    EXPECT_LT(byRename + 0.1, inPlace);
}

// chmod 000 on a watched file changes neither its size nor its time: it is seen at the
// next look, and the report names the cause; its permissions back, the figure is whole
// again. Run as root, the preview gives up the right to read past permissions.
TEST(Preview, AFileMadeUnreadableIsSeenAtTheNextLook) {
    Preview preview;
    std::string message;
    const std::string launcher =
        geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search" : "";
    ASSERT_TRUE(StartPreview(preview, message, "", launcher)) << message;
    ASSERT_FALSE(WaitForReport(preview, 1, REPORT_TIMEOUT).empty());
    const std::string hairPath = preview.folder + "/pop_hair.x";
    ASSERT_EQ(chmod(hairPath.c_str(), 0), 0);
    const std::string denied = WaitForReport(preview, 2, 1.0);
    EXPECT_NE(denied.find("pop_hair.x cannot be read: permission denied"), std::string::npos)
        << denied << SessionLog(preview.session);
    ASSERT_EQ(chmod(hairPath.c_str(), 0644), 0);
    EXPECT_NE(WaitForReport(preview, 3, 1.0).find("Everything will look as intended."),
              std::string::npos);
    EXPECT_TRUE(IsRunning(preview.session.run));
}

} // namespace
