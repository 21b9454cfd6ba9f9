// The Blender add-on, run in Debian's Blender headless: the figure in and out again, the
// axes and the v rule on screen, the export's refusals and warnings, and the zip's
// installation. Each Blender run has a private scripts folder and TMPDIR; the scripts
// it runs live in scripts/ beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "picture.h"
#include "process.h"
#include "tests/support/files.h"
#include "x_server.h"

namespace {

const std::string BIN = SCENE_BIN_DIR;
const std::string SCRIPTS = SCENE_SOURCE_DIR "/tests/blender/scripts";
// The add-on as the build lays it out, with its table of parts.
const std::string ADD_ON_DIR = SCENE_FIGURE_DIR;
constexpr double BLENDER_TIMEOUT = 300.0;
constexpr double CAPTURE_TIMEOUT = 120.0;

class Blender : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(FindOnPath("blender").c_str(), X_OK) != 0) {
            GTEST_SKIP() << "blender is not installed (scripts/test.sh's blender tier installs it)";
        }
        work = MakeTempDirectory();
        ASSERT_FALSE(work.empty());
    }
    void TearDown() override {
        if (!work.empty() && !HasFailure()) {
            RemoveDirectoryTree(work);
        } else if (!work.empty()) {
            std::printf("kept for a look: %s\n", work.c_str());
        }
    }

    // blender -b --factory-startup [BLEND] --python SCRIPT -- ARGS, with the add-on's
    // folder on the scripts' path and build/bin (scene-check) first on PATH; with a
    // display, Blender's window on it instead of -b; with childDisplay alone, Blender stays
    // headless and the programs it starts have that display. Its output (work/NAME.log) is
    // shown when it fails.
    bool RunBlender(const std::string& name, const std::string& script,
                    const std::vector<std::string>& arguments, const std::string& blend = "",
                    const std::string& display = "", const std::string& childDisplay = "") {
        const std::string home = work + "/" + name;
        std::error_code error;
        std::filesystem::create_directories(home + "-scripts", error);
        std::filesystem::create_directories(home + "-tmp", error);
        if (error) {
            return false;
        }
        std::vector<std::string> environment = EnvironmentWithout(
            {"BLENDER_USER_SCRIPTS=", "TMPDIR=", "PATH=", "SCENE_FIGURE_DIR=", "DISPLAY="});
        if (!display.empty() || !childDisplay.empty()) {
            environment.push_back("DISPLAY=" + (display.empty() ? childDisplay : display));
        }
        const char* path = std::getenv("PATH");
        environment.push_back("PATH=" + BIN + ":" + (path ? path : "/usr/bin:/bin"));
        environment.push_back("BLENDER_USER_SCRIPTS=" + home + "-scripts");
        environment.push_back("TMPDIR=" + home + "-tmp");
        environment.push_back("SCENE_FIGURE_DIR=" + ADD_ON_DIR);
        std::vector<std::string> argv = {FindOnPath("blender"), "--factory-startup",
                                         "--python-exit-code", "1"};
        if (display.empty()) {
            argv.insert(argv.begin() + 1, "-b");
        } else {
            // A small window draws quickly in software.
            argv.insert(argv.end(), {"--window-geometry", "0", "0", "640", "480"});
        }
        if (!blend.empty()) {
            argv.push_back(blend);
        }
        argv.insert(argv.end(), {"--python", SCRIPTS + "/" + script, "--"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string log = work + "/" + name + ".log";
        const ExitResult result = RunToEnd(argv, BLENDER_TIMEOUT, log, &environment);
        const bool clean = result.inTime && result.exited && result.exitCode == 0;
        if (!clean) {
            std::printf("%s", ReadWholeFile(log).c_str());
        }
        return clean;
    }

    // scene-capture's picture at 12 s, seed 1000, of DIR's files (our own with "").
    bool Capture(const std::string& assets, const std::string& name, Picture& picture) {
        const std::string out = work + "/" + name + ".png";
        std::vector<std::string> argv = {
            BIN + "/scene-capture", "--time", "12", "--seed", "1000", "--out", out};
        if (!assets.empty()) {
            argv.insert(argv.end(), {"--assets", assets});
        }
        return RunsCleanly(argv, CAPTURE_TIMEOUT) && ReadPngPicture(out, picture);
    }

    std::string work;
};

// One vertex as the program holds it, as the bits of its eight floats.
using HeldVertex = std::array<std::uint32_t, 8>;

std::vector<HeldVertex> LoadedVertices(const std::string& path) {
    MeshReport report{};
    FreeMeshSlot(meshTable[SLOT_BODY]);
    LoadMeshFromPath(path, SLOT_BODY, &report);
    const MeshSlot& mesh = meshTable[SLOT_BODY];
    std::vector<HeldVertex> held(mesh.vertexCount);
    for (int i = 0; i < mesh.vertexCount; i++) {
        std::memcpy(held[i].data(), &mesh.vertices[i], sizeof(HeldVertex));
    }
    FreeMeshSlot(meshTable[SLOT_BODY]);
    return held;
}

// The values the round trip's script wrote: per part a count, then that many vertices.
std::vector<std::vector<HeldVertex>> ReadHeldValues(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    std::vector<std::vector<HeldVertex>> parts;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + at, 4);
        at += 4;
        std::vector<HeldVertex> part(count);
        if (at + count * sizeof(HeldVertex) > bytes.size()) {
            return {};
        }
        std::memcpy(part.data(), bytes.data() + at, count * sizeof(HeldVertex));
        at += count * sizeof(HeldVertex);
        parts.push_back(std::move(part));
    }
    return parts;
}

TEST_F(Blender, OurFigureComesBackOutAsTheSameScene) {
    const std::string out = work + "/exported", again = work + "/again";
    const std::string blend = work + "/figure.blend", values = work + "/held.bin";
    ASSERT_TRUE(RunBlender("round-trip", "round_trip.py", {BIN, out, blend, values}));

    EXPECT_TRUE(RunsCleanly({BIN + "/scene-check", out}, 60.0))
        << "scene-check " << out << " does not say 'as intended'";

    Picture ours, theirs;
    ASSERT_TRUE(Capture("", "defaults", ours));
    ASSERT_TRUE(Capture(out, "exported", theirs));
    EXPECT_EQ(CountPixelsApart(ours, theirs, 8), 0);

    // Every number reads back, through the program's own reader, as exactly the float
    // Blender holds, and each distinct vertex is written once.
    const std::vector<std::vector<HeldVertex>> held = ReadHeldValues(values);
    ASSERT_EQ(held.size(), 3u);
    for (int part = 0; part < 3; part++) {
        std::vector<HeldVertex> loaded = LoadedVertices(out + "/" + FIGURE_FILES[part]);
        std::vector<HeldVertex> expected = held[part];
        std::sort(expected.begin(), expected.end());
        const std::size_t written = loaded.size();
        std::sort(loaded.begin(), loaded.end());
        loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());
        EXPECT_EQ(loaded.size(), written) << FIGURE_FILES[part] << " repeats a vertex";
        EXPECT_TRUE(loaded == expected) << FIGURE_FILES[part] << ": " << loaded.size()
                                        << " vertices read, " << expected.size() << " held";
    }

    // Saved and opened again, the figure exports to the same bytes.
    ASSERT_TRUE(RunBlender("saved", "export_saved.py", {again}, blend));
    for (const char* name : FIGURE_FILES) {
        const std::string first = ReadWholeFile(out + "/" + name);
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == ReadWholeFile(again + "/" + name)) << name << " differs";
    }
}

// The colours of the orientation picture's quarters, and a pixel's quarter (-1 for none).
enum Quarter { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, QUARTERS };
constexpr std::uint32_t QUARTER_COLOURS[QUARTERS] = {0xFF0000, 0x00FF00, 0xFFFFFF, 0xFFFF00};

int QuarterOf(std::uint32_t pixel) {
    for (int q = 0; q < QUARTERS; q++) {
        bool close = true;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int a = int(pixel >> shift & 0xFF), b = int(QUARTER_COLOURS[q] >> shift & 0xFF);
            close = close && std::abs(a - b) <= 40;
        }
        if (close) {
            return q;
        }
    }
    return -1;
}

// How often a pixel of quarter `first` has one of quarter `second` within a few pixels
// to its right (dx 1) or below it (dy 1).
long CountPairs(const Picture& picture, int first, int second, int dx, int dy) {
    constexpr int REACH = 3;
    long pairs = 0;
    for (int y = 0; y + REACH * dy < picture.height; y++) {
        for (int x = 0; x + REACH * dx < picture.width; x++) {
            if (QuarterOf(picture.pixels[y * picture.width + x]) != first) {
                continue;
            }
            for (int step = 1; step <= REACH; step++) {
                const std::uint32_t next =
                    picture.pixels[(y + step * dy) * picture.width + x + step * dx];
                if (QuarterOf(next) == second) {
                    pairs++;
                    break;
                }
            }
        }
    }
    return pairs;
}

TEST_F(Blender, TheQuartersOfAPictureShowWhereTheyShould) {
    const std::string out = work + "/quad";
    ASSERT_TRUE(RunBlender("orientation", "orientation.py", {out}));
    Picture shot;
    ASSERT_TRUE(Capture(out, "quad", shot));
    // Left before right along a row, top above bottom down a column, and never the other
    // way round: a mirrored x, a swapped axis or v counted the wrong way turns them over.
    struct Pair {
        Quarter first, second;
        int dx, dy;
    };
    for (const Pair pair :
         {Pair{TOP_LEFT, TOP_RIGHT, 1, 0}, Pair{BOTTOM_LEFT, BOTTOM_RIGHT, 1, 0},
          Pair{TOP_LEFT, BOTTOM_LEFT, 0, 1}, Pair{TOP_RIGHT, BOTTOM_RIGHT, 0, 1}}) {
        const long right = CountPairs(shot, pair.first, pair.second, pair.dx, pair.dy);
        const long wrong = CountPairs(shot, pair.second, pair.first, pair.dx, pair.dy);
        EXPECT_GT(right, 50) << "quarters " << pair.first << " then " << pair.second;
        EXPECT_EQ(wrong, 0) << "quarters " << pair.second << " then " << pair.first;
    }
}

// Mesh files that read otherwise than they look, and a word the import must say of each
// ("" where there is nothing to say).
struct OddMesh {
    const char* name;
    const char* text;
    const char* said;
};
const OddMesh ODD_MESHES[] = {
    {"line_rules",
     "header\r\n#vert\r\n3\r\n1;2;3;\r\n 1.5;-2e1;1.5d1;\r\n.5;&H10;&O17\r\n"
     "#uv\n3;\n0.25;0.25;\n1 2\n0x10;abc;\n#tri\n1;\n3;0,1,2;",
     ""},
    {"numbers",
     "#vert\n2;\n1,5;&B101;&17;\n1e999;-1e-50;;\n#norm\n2;\n1;0;0\r\r\n;;;\n"
     "#tri\n3;\n0,1,1\n0,1,0;\n7;2.5,3.5,1;",
     ""},
    {"lookalikes", "#Vert\n\xEF\xBB\xBF#vert\n#vert \n#vert\n1;\n0;0;0;\n", "looks like a keyword"},
    {"count_above_limit", "#vert\n65537;\n1;1;1;\n2;2;2;\n#tri\n1;\n3;0,0,0;", "above 65535"},
    {"keyword_as_record", "#vert\n3;\n1;2;3;\n#norm\n3;\n0;1;0;", "begins no section"},
    {"cut_short", "#tri\n1;\n3;0,0,0;\n#vert\n3;\n1;2;3;", "cut short"},
    {"sections_out_of_order",
     "#uv\n2;\n0.5;0.5;\n#vert\n2.5;\n1;1;1;\n2;2;2;\n#vert\n1;\n4;5;6;\n"
     "#uv\n7;\n0.1;0.9;\n#tri\n-3;\n",
     "replaces"},
    {"records_without_separators", "#vert\n2;\n1 2 3\n4;5;6;\n", "reads otherwise than it looks"},
    // The forms the linear scans take apart: points without digits on one side, d and D
    // exponents, exponents without digits, based digits past the doubles, blanks and signs.
    {"number_forms",
     "#vert\n4;\n12.;-.5;1.5D2;\n1.e;&H000FF;&B102;\n  +3e-2x;-0.;&O7777777777777777777777777777;\n"
     ".;1e+;5d-1;\n#uv\n4;\n.5;1.;\n-0;0.25e1;\n1;1\n0;;\n#tri\n1;\n3;0,1,3;",
     "reads otherwise"},
    {"index_past_vertices", "#vert\n2;\n0;0;0;\n1;1;1;\n#tri\n1;\n3;0,1,2;", "will not be drawn"},
};

TEST_F(Blender, TheImportReadsMeshFilesAsTheProgramDoes) {
    std::vector<std::string> arguments = {work + "/read.bin"};
    for (const OddMesh& mesh : ODD_MESHES) {
        arguments.push_back(work + "/" + mesh.name + ".x");
        ASSERT_TRUE(WriteWholeFile(arguments.back(), mesh.text));
    }
    ASSERT_TRUE(RunBlender("read-back", "read_back.py", arguments));
    const std::string bytes = ReadWholeFile(work + "/read.bin");
    std::size_t at = 0;
    const auto take = [&](void* into, std::size_t size) {
        const bool there = at + size <= bytes.size();
        if (there) {
            std::memcpy(into, bytes.data() + at, size);
        }
        at += size;
        return there;
    };
    for (const OddMesh& odd : ODD_MESHES) {
        SCOPED_TRACE(odd.name);
        MeshReport report{};
        FreeMeshSlot(meshTable[SLOT_BODY]);
        LoadMeshFromPath(work + "/" + odd.name + ".x", SLOT_BODY, &report);
        const MeshSlot& mesh = meshTable[SLOT_BODY];
        std::uint32_t vertexCount = 0, triangleCount = 0;
        std::uint8_t drawable = 0;
        ASSERT_TRUE(take(&vertexCount, 4) && take(&triangleCount, 4) && take(&drawable, 1));
        EXPECT_EQ(vertexCount, mesh.vertexCount);
        EXPECT_EQ(triangleCount, mesh.triangleCount);
        EXPECT_EQ(drawable != 0, !mesh.notDrawable);
        for (std::uint32_t i = 0; i < vertexCount && i < mesh.vertexCount; i++) {
            float values[8];
            ASSERT_TRUE(take(values, sizeof values));
            EXPECT_EQ(std::memcmp(values, &mesh.vertices[i], sizeof values), 0)
                << "vertex " << i << ": " << values[0] << " " << values[1] << " " << values[2]
                << " | " << values[6] << " " << values[7] << " against " << mesh.vertices[i].x
                << " " << mesh.vertices[i].y << " " << mesh.vertices[i].z << " | "
                << mesh.vertices[i].u << " " << mesh.vertices[i].v;
        }
        for (std::uint32_t i = 0; i < 3 * triangleCount && i < 3u * mesh.triangleCount; i++) {
            std::uint16_t index = 0;
            ASSERT_TRUE(take(&index, 2));
            EXPECT_EQ(index, mesh.triangles[i]) << "index " << i;
        }
        FreeMeshSlot(meshTable[SLOT_BODY]);
        const std::string said = ReadWholeFile(work + "/" + odd.name + ".x.said");
        if (*odd.said != '\0') {
            EXPECT_NE(said.find(odd.said), std::string::npos) << said;
        }
    }
    EXPECT_EQ(at, bytes.size());
}

TEST_F(Blender, RefusalsAndWarningsCaseByCase) {
    EXPECT_TRUE(RunBlender("limits", "limits.py", {work}));
}

TEST_F(Blender, BakesKeepEveryColourWhereItWasPainted) {
    EXPECT_TRUE(RunBlender("bake", "bake.py", {work}));
}

TEST_F(Blender, SizeFitArmSwingTearAndSelectedObjects) {
    EXPECT_TRUE(RunBlender("sizes", "sizes.py", {work, BIN}));
}

TEST_F(Blender, HostileFoldersAreReadInBoundedTimeAndMemoryAndSaidInWords) {
    EXPECT_TRUE(RunBlender("hostile", "hostile.py", {work, BIN}));
}

// True once no process has the id, within a few seconds.
bool ProcessEnds(int pid) {
    for (int i = 0; i < 60; i++) {
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        usleep(50000);
    }
    return false;
}

TEST_F(Blender, TheLivePreviewFollowsTheFiguresEditsAndEndsWithBlender) {
    XServer server;
    ASSERT_TRUE(StartXvfb(server, work + "/xvfb.log"));
    const bool ran = RunBlender("live", "live.py", {work, BIN}, "", DisplayName(server));
    StopXServer(server);
    ASSERT_TRUE(ran);
    const std::string result = ReadWholeFile(work + "/live.result");
    EXPECT_NE(result.find("failed: 0\n"), std::string::npos) << result;
    // The preview shows the moved hair: its report on the new files (on Blender's output,
    // which it shares) gives the hair's box as the export wrote it.
    const std::string box = ReadWholeFile(work + "/hair.box");
    ASSERT_FALSE(box.empty());
    const std::string log = ReadWholeFile(work + "/live.log");
    EXPECT_NE(log.find("pop_hair.x:"), std::string::npos);
    EXPECT_NE(log.find(box), std::string::npos) << "the preview never reported " << box;
    // Blender has quit: its preview is gone with it.
    const int pid = std::atoi(ReadWholeFile(work + "/preview.pid").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ProcessEnds(pid)) << "scene-preview " << pid << " outlived Blender";
}

TEST_F(Blender, TheLivePreviewsFolderByDefaultAndItsEndWhenBlenderIsKilled) {
    XServer server;
    ASSERT_TRUE(StartXvfb(server, work + "/xvfb.log"));
    // Headless Blender, the preview on the display; Blender kills itself, so it fails.
    EXPECT_FALSE(RunBlender("killed", "live_killed.py", {work, BIN}, "", "", DisplayName(server)));
    const std::string result = ReadWholeFile(work + "/live.result");
    EXPECT_NE(result.find("failed: 0\n"), std::string::npos) << result;
    const int pid = std::atoi(ReadWholeFile(work + "/preview.pid").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ProcessEnds(pid)) << "scene-preview " << pid << " outlived a killed Blender";
    StopXServer(server);
}

TEST_F(Blender, TheZipInstallsAndBothOperatorsExist) {
    EXPECT_TRUE(RunBlender("install", "install.py", {SCENE_FIGURE_ZIP, BIN}));
}

} // namespace
