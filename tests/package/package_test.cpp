// The Debian package that scripts/package.sh makes: exactly the files it should hold, what
// Debian's checkers say of it, and the scene run from the package unpacked into a fresh
// folder, through its link on the bin path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "mesh/figure_parts.h"
#include "session.h"
#include "tests/support/command_run.h"
#include "tests/support/files.h"
#include "tools/common/png_io.h"

namespace {

namespace fs = std::filesystem;

using CommandResult = CommandRun;

// Command-line tools and the packaged programs are run on one .deb, and their exit codes, their
// output and the files they unpack are checked. PackagePath finds the package, and a test stops at
// once if there is none. Tests that need real files unpack it into a temp folder owned by an
// Unpacked object, which deletes it when the test ends, also after a failed ASSERT. Paths put into
// a shell command first go through Quoted, which wraps them in single quotes and writes an inner
// quote as '\'', so that it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The command with its error output joined to its output.
CommandResult RunJoined(const std::string& command) {
    // The redirection binds to the last command of the line only, so callers pass a single command
    // and not a list or a pipeline.
    return RunCommand(command + " 2>&1");
}

// SCENE_PACKAGE names the package; by default it is the one scripts/package.sh made.
std::string PackagePath() {
    // A path from the environment is returned as it stands, without a look at its name or version.
    if (const char* path = std::getenv("SCENE_PACKAGE")) {
        return path;
    }
    const fs::path folder = fs::path(SCENE_SOURCE_DIR) / "build-package";
    const std::string prefix = std::string("scene_") + SCENE_VERSION + "_";
    std::error_code error;
    // With the error argument, a missing folder gives an empty range instead of an exception, and
    // the function ends with the empty string that callers test for.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can only match at the start, so this is a prefix test. The
        // underscore that ends the prefix keeps version 1.2 from matching a package of version
        // 1.20.
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".deb") {
            return entry.path().string();
        }
    }
    return "";
}

// The pieces are joined at compile time, so SCENE_VERSION has to be a string literal.
const char* const NO_PACKAGE = "no build-package/scene_" SCENE_VERSION
                               "_*.deb: make it with scripts/package.sh (or set SCENE_PACKAGE)";

// The package, unpacked with dpkg -x once for the whole suite into a fresh folder that
// goes when the suite ends; each test asks for the package and the unpacking first.
class Package : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        package = PackagePath();
        if (package.empty()) {
            return;
        }
        root = MakeTempDirectory();
        if (root.empty()) {
            unpackMessage = "no temp directory";
            return;
        }
        const CommandResult result =
            RunJoined("dpkg -x " + Quoted(package) + " " + Quoted(root + "/root"));
        unpackMessage = result.output;
        unpacked = result.exitCode == 0;
    }
    static void TearDownTestSuite() {
        RemoveDirectoryTree(root);
        root.clear();
    }
    static std::string package;       // "" when there is none
    static std::string root;          // the suite's folder; the package is in root/root
    static bool unpacked;             // dpkg -x succeeded
    static std::string unpackMessage; // what dpkg -x said
};
std::string Package::package;
std::string Package::root;
bool Package::unpacked = false;
std::string Package::unpackMessage;

// The texts are kept as dpkg-deb prints them and compared literally. For anything but a link the
// target is empty.
struct Entry {
    std::string mode;   // "-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx"
    std::string owner;  // "root/root"
    std::string target; // of a link
};

// dpkg-deb --contents: path (without the leading ".") to its mode, owner and link target.
std::map<std::string, Entry> ReadContents(const std::string& package) {
    std::map<std::string, Entry> contents;
    const CommandResult result = RunJoined("dpkg-deb --contents " + Quoted(package));
    std::istringstream lines(result.output);
    std::string line;
    // "MODE OWNER SIZE DATE TIME ./PATH", and " -> TARGET" of a link.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path, arrow, target, more;
        fields >> mode >> owner >> size >> date >> time >> path >> arrow >> target >> more;
        const bool sized =
            !size.empty() && size.find_first_not_of("0123456789") == std::string::npos;
        const bool linked = arrow.empty() ? target.empty() : arrow == "->" && !target.empty();
        if (sized && path.rfind("./", 0) == 0 && linked && more.empty()) {
            contents[path.substr(1)] = Entry{mode, owner, target};
        }
    }
    return contents;
}

std::string Field(const std::string& package, const std::string& name) {
    // The field name is passed unquoted, so it must be a plain word.
    std::string value = RunJoined("dpkg-deb --field " + Quoted(package) + " " + name).output;
    // The line end that dpkg-deb prints has to go, or the comparisons with the bare name and
    // version would fail.
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

// Kept as text because the sizes are mostly pasted into paths; the icon test turns them into
// numbers.
const char* const ICON_SIZES[] = {"48", "128", "256"};

TEST_F(Package, HoldsExactlyTheProgramItsFilesAndTheDesktopIntegration) {
    ASSERT_FALSE(package.empty()) << NO_PACKAGE;
    const std::map<std::string, Entry> contents = ReadContents(package);
    ASSERT_FALSE(contents.empty()) << RunJoined("dpkg-deb --contents " + package).output;

    std::set<std::string> expected = {
        "/usr/bin/scene",
        "/usr/lib/scene/scene",
        "/usr/bin/scene-check",
        "/usr/lib/scene/scene-check",
        "/usr/lib/scene/pop_body.x",
        "/usr/lib/scene/pop_hair.x",
        "/usr/lib/scene/pop_face.x",
        "/usr/lib/scene/pop_body.bmp",
        "/usr/lib/scene/pop_hair.bmp",
        "/usr/lib/scene/pop_face.bmp",
        "/usr/share/applications/scene.desktop",
        "/usr/share/metainfo/org.example.Scene.metainfo.xml",
        "/usr/share/man/man6/scene.6.gz",
        "/usr/share/man/man1/scene-check.1.gz",
        "/usr/bin/scene-preview",
        "/usr/share/man/man1/scene-preview.1.gz",
        "/usr/bin/scene-capture",
        "/usr/lib/scene/scene-capture",
        "/usr/share/man/man1/scene-capture.1.gz",
        "/usr/bin/scene-convert",
        "/usr/lib/scene/scene-convert",
        "/usr/share/man/man1/scene-convert.1.gz",
        "/usr/share/scene/scene_figure.zip",
        "/usr/share/doc/scene/copyright",
        "/usr/share/doc/scene/changelog.gz",
    };
    for (const char* size : ICON_SIZES) {
        expected.insert(std::string("/usr/share/icons/hicolor/") + size + "x" + size +
                        "/apps/scene.png");
    }

    std::set<std::string> files;
    for (const auto& [path, entry] : contents) {
        SCOPED_TRACE(path);
        EXPECT_EQ(entry.owner, "root/root");
        if (entry.mode[0] == 'd') {
            // A folder holds something listed, or it should not be there.
            const std::string inside = path.back() == '/' ? path : path + "/";
            bool used = false;
            for (const std::string& file : expected) {
                used = used || file.rfind(inside, 0) == 0;
            }
            EXPECT_TRUE(used);
            EXPECT_EQ(entry.mode, "drwxr-xr-x");
            continue;
        }
        files.insert(path);
        if (path == "/usr/bin/scene") {
            // Relative, so that the unpacked or installed tree finds its program wherever it is.
            EXPECT_EQ(entry.mode, "lrwxrwxrwx");
            EXPECT_EQ(entry.target, "../lib/scene/scene");
        } else if (path == "/usr/bin/scene-check" || path == "/usr/bin/scene-capture" ||
                   path == "/usr/bin/scene-convert") {
            EXPECT_EQ(entry.mode, "lrwxrwxrwx");
            EXPECT_EQ(entry.target, "../lib/scene/" + path.substr(std::string("/usr/bin/").size()));
        } else if (path == "/usr/lib/scene/scene" || path == "/usr/lib/scene/scene-check" ||
                   path == "/usr/lib/scene/scene-capture" ||
                   path == "/usr/lib/scene/scene-convert" || path == "/usr/bin/scene-preview") {
            EXPECT_EQ(entry.mode, "-rwxr-xr-x");
        } else {
            EXPECT_EQ(entry.mode, "-rw-r--r--");
        }
    }
    EXPECT_EQ(files, expected);

    EXPECT_EQ(Field(package, "Package"), "scene");
    EXPECT_EQ(Field(package, "Version"), SCENE_VERSION);
    // Computed from the program: at least SDL, GLU and the C++ runtime.
    const std::string depends = Field(package, "Depends");
    for (const char* library : {"libsdl2-2.0-0", "libglu1", "libstdc++6", "libgl1"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
}

TEST_F(Package, DebiansCheckersFindNoFault) {
    ASSERT_FALSE(package.empty()) << NO_PACKAGE;
    // Errors and warnings (lintian's default); the pedantic remarks are listed in the README.
    const CommandResult lintian = RunJoined("lintian " + Quoted(package));
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
    std::istringstream lintianLines(lintian.output);
    for (std::string line; std::getline(lintianLines, line);) {
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << lintian.output;
    }

    ASSERT_TRUE(unpacked) << unpackMessage;
    const std::string share = root + "/root/usr/share";
    const CommandResult desktop =
        RunJoined("desktop-file-validate " + Quoted(share + "/applications/scene.desktop"));
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
    EXPECT_EQ(desktop.output, "");
    const CommandResult appstream =
        RunJoined("appstreamcli validate --no-net " +
                  Quoted(share + "/metainfo/org.example.Scene.metainfo.xml"));
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output;
}

TEST_F(Package, IconsManualAndChangelogAreAsDebianExpects) {
    ASSERT_FALSE(package.empty()) << NO_PACKAGE;
    ASSERT_TRUE(unpacked) << unpackMessage;
    const std::string share = root + "/root/usr/share";

    for (const char* size : ICON_SIZES) {
        SCOPED_TRACE(size);
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(ReadPng(share + "/icons/hicolor/" + size + "x" + size + "/apps/scene.png",
                            width, height, rgba));
        EXPECT_EQ(width, std::atoi(size));
        EXPECT_EQ(height, width);
        // The rounded corner is clear, the middle opaque and not the bare sky: a figure.
        const std::uint8_t* middle = &rgba[((height / 2) * width + width / 2) * 4];
        EXPECT_EQ(rgba[3], 0);
        EXPECT_EQ(middle[3], 255);
        EXPECT_FALSE(middle[0] == 0 && middle[1] >= 127 && middle[1] <= 128 && middle[2] == 255);
    }

    // gzip -9n: no stored name or time (bytes 3 to 7 zero), best compression (XFL 2).
    for (const char* file : {"/man/man6/scene.6.gz", "/man/man1/scene-check.1.gz",
                             "/man/man1/scene-preview.1.gz", "/man/man1/scene-capture.1.gz",
                             "/man/man1/scene-convert.1.gz", "/doc/scene/changelog.gz"}) {
        SCOPED_TRACE(file);
        const std::vector<unsigned char> bytes = ReadFileBytes(share + file);
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(bytes[0], 0x1f);
        EXPECT_EQ(bytes[1], 0x8b);
        EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name is stored";
        EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0) << "a time is stored";
        EXPECT_EQ(bytes[8], 2);
    }

    // The manual page reads without warnings (groff's "troff: <file>:LINE: warning: ...", not
    // the word in the text: scene-convert's page quotes "with 1 warning:") and has the
    // README's Keys and Files.
    const CommandResult manual =
        RunJoined("MANWIDTH=80 man --warnings -l " + Quoted(share + "/man/man6/scene.6.gz"));
    EXPECT_EQ(manual.exitCode, 0) << manual.output;
    for (const char* text : {"SCENE(6)", "KEYS", "Alt+Enter", "keypad 8", "Escape", "FILES",
                             "pop_body.bmp", "/usr/lib/scene/"}) {
        EXPECT_NE(manual.output.find(text), std::string::npos) << text << "\n" << manual.output;
    }
    EXPECT_EQ(manual.output.find(": warning"), std::string::npos) << manual.output;
    const CommandResult checkManual =
        RunJoined("MANWIDTH=80 man --warnings -l " + Quoted(share + "/man/man1/scene-check.1.gz"));
    EXPECT_EQ(checkManual.exitCode, 0) << checkManual.output;
    for (const char* text :
         {"SCENE-CHECK(1)", "SYNOPSIS", "--json", "EXIT STATUS", "/usr/lib/scene/", "scene(6)"}) {
        EXPECT_NE(checkManual.output.find(text), std::string::npos) << text << "\n"
                                                                    << checkManual.output;
    }
    EXPECT_EQ(checkManual.output.find(": warning"), std::string::npos) << checkManual.output;
    const CommandResult previewManual = RunJoined("MANWIDTH=80 man --warnings -l " +
                                                  Quoted(share + "/man/man1/scene-preview.1.gz"));
    EXPECT_EQ(previewManual.exitCode, 0) << previewManual.output;
    for (const char* text : {"SCENE-PREVIEW(1)", "--seed", "Space", "scene-check DIR"}) {
        EXPECT_NE(previewManual.output.find(text), std::string::npos) << text << "\n"
                                                                      << previewManual.output;
    }
    EXPECT_EQ(previewManual.output.find(": warning"), std::string::npos) << previewManual.output;
    const CommandResult convertManual = RunJoined("MANWIDTH=80 man --warnings -l " +
                                                  Quoted(share + "/man/man1/scene-convert.1.gz"));
    EXPECT_EQ(convertManual.exitCode, 0) << convertManual.output;
    for (const char* text :
         {"SCENE-CONVERT(1)", "--fit", "--whole", "--max-vertices", "EXIT STATUS"}) {
        EXPECT_NE(convertManual.output.find(text), std::string::npos) << text << "\n"
                                                                      << convertManual.output;
    }
    EXPECT_EQ(convertManual.output.find(": warning"), std::string::npos) << convertManual.output;
    // The page that scene-preview's cites for --seed.
    const CommandResult captureManual = RunJoined("MANWIDTH=80 man --warnings -l " +
                                                  Quoted(share + "/man/man1/scene-capture.1.gz"));
    EXPECT_EQ(captureManual.exitCode, 0) << captureManual.output;
    for (const char* text : {"SCENE-CAPTURE(1)", "--seed", "--assets", "--seconds", "EXIT STATUS",
                             "/usr/lib/scene/"}) {
        EXPECT_NE(captureManual.output.find(text), std::string::npos) << text << "\n"
                                                                      << captureManual.output;
    }
    EXPECT_EQ(captureManual.output.find(": warning"), std::string::npos) << captureManual.output;
    EXPECT_NE(previewManual.output.find("scene-capture(1)"), std::string::npos)
        << previewManual.output;

    // The changelog's newest entry and the AppStream release are this version.
    const std::string version = SCENE_VERSION;
    const CommandResult changelog =
        RunJoined("gzip -dc " + Quoted(share + "/doc/scene/changelog.gz"));
    EXPECT_EQ(changelog.output.rfind("scene (" + version + ") ", 0), 0u) << changelog.output;
    std::ifstream metainfo(share + "/metainfo/org.example.Scene.metainfo.xml");
    const std::string xml((std::istreambuf_iterator<char>(metainfo)), {});
    const std::size_t release = xml.find("<release ");
    ASSERT_NE(release, std::string::npos);
    EXPECT_EQ(xml.find("version=\"" + version + "\"", release), xml.find("version=", release));
}

// Unpacked anywhere, the link on the bin path finds the program and its six files: the
// report counts the five figures of the default figure, and Escape ends it with code 0.
TEST_F(Package, UnpackedItRunsThroughItsLinkAndEndsOnEscape) {
    ASSERT_FALSE(package.empty()) << NO_PACKAGE;
    ASSERT_TRUE(unpacked) << unpackMessage;
    const std::string unpackedRoot = root + "/root";

    long perFigure = 0;
    for (const FigurePart& part : FIGURE_PARTS) {
        const char* mesh = part.meshFile;
        const long count = TriangleCountOfFile(unpackedRoot + "/usr/lib/scene/" + mesh);
        ASSERT_GT(count, 0) << mesh;
        perFigure += count;
    }

    Session session;
    std::string message;
    ASSERT_TRUE(StartSession(session, unpackedRoot + "/usr/bin/scene", message)) << message;
    const std::string caption = WaitForReportCaption(session, REPORT_TIMEOUT);
    long triangles = -1, frameRate = -1;
    ASSERT_TRUE(ParseReport(caption, triangles, frameRate)) << caption << SessionLog(session);
    EXPECT_EQ(triangles, 5 * perFigure);
    EXPECT_GT(frameRate, 0);

    FocusWindow(session.server.display, session.window);
    TapKey(session.server.display, "Escape");
    const ExitResult result = WaitForExit(session.run, EXIT_TIMEOUT);
    EXPECT_TRUE(result.inTime);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << SessionLog(session);
}

// Unpacked anywhere, scene-check runs through its link on the bin path: given nothing
// it checks the program's own six files beside it, and it names a broken one.
TEST_F(Package, SceneCheckRunsThroughItsLinkOnTheProgramsFiles) {
    ASSERT_FALSE(package.empty()) << NO_PACKAGE;
    ASSERT_TRUE(unpacked) << unpackMessage;
    const std::string unpackedRoot = root + "/root";
    const std::string check = Quoted(unpackedRoot + "/usr/bin/scene-check");

    const CommandResult own = RunJoined(check);
    EXPECT_EQ(own.exitCode, 0) << own.output;
    EXPECT_NE(own.output.find("Everything will look as intended."), std::string::npos)
        << own.output;
    EXPECT_NE(own.output.find("/usr/lib/scene"), std::string::npos) << own.output;

    const CommandResult help = RunJoined(check + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("usage: scene-check", 0), 0u) << help.output;

    // The program's folder with its body picture cut short.
    const std::string folder = root + "/figure";
    fs::create_directory(folder);
    for (const char* name : FIGURE_FILES) {
        fs::copy_file(unpackedRoot + "/usr/lib/scene/" + name, folder + "/" + name);
    }
    fs::resize_file(folder + "/pop_body.bmp", 1000);
    const CommandResult broken = RunJoined(check + " " + Quoted(folder));
    EXPECT_EQ(broken.exitCode, 1) << broken.output;
    EXPECT_NE(broken.output.find("pop_body.bmp"), std::string::npos) << broken.output;
}

// Unpacked anywhere and with no display, scene-capture renders the program's own figure
// through its link on the bin path: a 1024 x 768 picture that is not the bare sky.
TEST_F(Package, SceneCaptureRendersTheProgramsFigureThroughItsLink) {
    ASSERT_FALSE(package.empty()) << NO_PACKAGE;
    ASSERT_TRUE(unpacked) << unpackMessage;
    const std::string still = root + "/still.png";
    const CommandResult run = RunJoined("env -u DISPLAY -u WAYLAND_DISPLAY " +
                                        Quoted(root + "/root/usr/bin/scene-capture") +
                                        " --time 12 --seed 1000 --out " + Quoted(still));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(ReadPng(still, width, height, rgba));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // The middle of the bottom half, where the front figures stand, is not all sky.
    long notSky = 0;
    for (int y = height / 2; y < height; y++) {
        for (int x = width / 4; x < 3 * width / 4; x++) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            notSky +=
                std::abs(p[0] - rgba[0]) + std::abs(p[1] - rgba[1]) + std::abs(p[2] - rgba[2]) > 24;
        }
    }
    EXPECT_GT(notSky, 10000) << "the figures are missing from " << still;
}

} // namespace
