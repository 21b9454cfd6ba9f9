// Loading the figure again while the scene runs: a reload gives exactly what start-up's
// first load gave and leaves the running scene as it was, a broken file on the way leaves
// nothing behind that points at freed memory, and many reloads take no more memory than
// one.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include "app/crowd.h"
#include "app/figure_reload.h"
#include "app/frame_loop.h"
#include "app/startup.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "platform/headless_host.h"
#include "tests/support/bmp_file.h"
#include "tests/support/files.h"
#include "tests/support/leak_check.h"
#include "texture/texture_loading.h"
#include "tools/check/asset_check.h"
#include "tools/preview/checked_reload.h"

#ifdef SCENE_UNDER_ASAN
// The sanitizer runtime's count of the bytes allocated and not yet freed (GCC ships
// no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;

// One slot as plain values: its counts and the entries in use of its three arrays.
struct SlotCopy {
    std::uint16_t vertexCount = 0, triangleCount = 0;
    bool notDrawable = false;
    std::vector<MeshVertex> vertices;
    std::vector<float> restPositions;
    std::vector<std::uint16_t> triangles;
};

bool operator==(const SlotCopy& a, const SlotCopy& b) {
    auto sameBytes = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
    };
    return a.vertexCount == b.vertexCount && a.triangleCount == b.triangleCount &&
           a.notDrawable == b.notDrawable && sameBytes(a.vertices, b.vertices) &&
           sameBytes(a.restPositions, b.restPositions) && sameBytes(a.triangles, b.triangles);
}

SlotCopy CopySlot(int slot) {
    const MeshSlot& mesh = meshTable[slot];
    SlotCopy copy;
    copy.vertexCount = mesh.vertexCount;
    copy.triangleCount = mesh.triangleCount;
    copy.notDrawable = mesh.notDrawable;
    if (mesh.vertices != nullptr) {
        copy.vertices.assign(mesh.vertices, mesh.vertices + mesh.vertexCount);
        copy.restPositions.assign(mesh.restPositions, mesh.restPositions + 3 * mesh.vertexCount);
    }
    if (mesh.triangles != nullptr) {
        copy.triangles.assign(mesh.triangles, mesh.triangles + 3 * mesh.triangleCount);
    }
    return copy;
}

// Level 0 of a texture as RGBA bytes; empty when the name is no texture.
std::vector<std::uint8_t> Texels(GLuint name) {
    if (name == 0 || glIsTexture(name) != GL_TRUE) {
        return {};
    }
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

// Everything a load leaves in the tables, and the picture of a frame at a fixed time
// and seed drawn from it.
struct Loaded {
    SlotCopy slots[4];
    std::vector<std::uint8_t> texels[4];
    std::vector<std::uint8_t> frame;
};

constexpr double SEED = 1000.0;

Loaded Snapshot() {
    Loaded loaded;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        loaded.slots[slot] = CopySlot(slot);
        loaded.texels[slot] = Texels(textureIds[slot]);
    }
    // The scene afresh, 40 steps on: the figures mid-bounce with their arms swung.
    SetHeadlessClock(SEED);
    RestartScene();
    RunFrame();
    for (int k = 0; k < 40; k++) {
        SetHeadlessClock(loopState.stepClock + STEP_LENGTH + STEP_MARGIN);
        RunFrame();
    }
    loaded.frame = ReadHeadlessFrame();
    return loaded;
}

void ExpectSameLoad(const Loaded& expected, const Loaded& actual, const std::string& what) {
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        EXPECT_TRUE(expected.slots[slot] == actual.slots[slot]) << what << ": slot " << slot;
        EXPECT_EQ(expected.texels[slot], actual.texels[slot]) << what << ": texture " << slot;
    }
    EXPECT_EQ(expected.frame, actual.frame) << what << ": the picture";
}

// Bytes of the heap in use, as the allocator counts them.
std::size_t HeapInUse() {
#ifdef SCENE_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class FigureReloadTest : public ::testing::Test {
  protected:
    fs::path folder;

    // Start-up as the program does it, from the default files beside the test, and a
    // copy of those files that a test may break.
    void SetUp() override {
        FreeFigure(); // what an earlier test of this process loaded
        StartUp();
        folder = fs::temp_directory_path() / ("figure-reload-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (const char* name : FIGURE_FILES) {
            fs::copy_file(fs::path(SCENE_BIN_DIR) / name, folder / name,
                          fs::copy_options::overwrite_existing);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Write(const char* name, const std::string& bytes) {
        WriteWholeFile((folder / name).string(), bytes);
    }
    std::string Read(const char* name) {
        return ReadWholeFile((fs::path(SCENE_BIN_DIR) / name).string());
    }
};

TEST_F(FigureReloadTest, ReloadGivesWhatTheFirstLoadGave) {
    const Loaded first = Snapshot();
    ASSERT_GT(first.slots[SLOT_BODY].triangleCount, 0);
    ASSERT_FALSE(first.texels[SLOT_FACE].empty());
    for (int round = 1; round <= 2; round++) {
        ReloadFigureChecked(folder.string());
        ExpectSameLoad(first, Snapshot(), "reload " + std::to_string(round));
    }
}

// Sky blue (0, 128, 255), as the frame is read back: what is not sky is figure.
std::vector<bool> FigureMask(const std::vector<std::uint8_t>& frame) {
    std::vector<bool> mask(frame.size() / 4);
    for (std::size_t i = 0; i < mask.size(); i++) {
        mask[i] = !(frame[4 * i] == 0 && frame[4 * i + 1] == 128 && frame[4 * i + 2] == 255);
    }
    return mask;
}

bool SameLoop(const LoopState& a, const LoopState& b) {
    return a.firstFrame == b.firstFrame && a.stepClock == b.stepClock &&
           a.rateClock == b.rateClock && a.resetClock == b.resetClock &&
           a.frameCounter == b.frameCounter && a.cameraX == b.cameraX && a.cameraZ == b.cameraZ &&
           a.cameraPhase == b.cameraPhase && a.swayPhase == b.swayPhase &&
           a.spinPhase == b.spinPhase && a.armPhase == b.armPhase &&
           a.trianglesDrawn == b.trianglesDrawn && a.stepTaken == b.stepTaken &&
           a.frameRate == b.frameRate;
}

// A 256 x 256 body picture of plain green, which no default picture holds.
std::string GreenBmp() {
    bmpfile::BmpFields f;
    f.width = 256;
    f.height = 256;
    f.pixelData =
        bmpfile::PackRows(std::vector<std::uint32_t>(256 * 256, 0xFF00FF00u), 256, 256, 24, false);
    const std::vector<std::uint8_t> bytes = bmpfile::EncodeBmp(f);
    return std::string(bytes.begin(), bytes.end());
}

long GreenPixels(const std::vector<std::uint8_t>& frame) {
    long green = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) {
        green += frame[i] < 40 && frame[i + 1] > 210 && frame[i + 2] < 40;
    }
    return green;
}

// A reload mid-scene, frozen or not, touches neither the loop nor the crowd: the next
// frame draws the new figure exactly where the old one would have stood.
TEST_F(FigureReloadTest, AReloadKeepsTheRunningSceneAsItWas) {
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "running");
        Write("pop_body.bmp", Read("pop_body.bmp"));
        ReloadFigureChecked(folder.string());
        // 3 s into a scene, the camera moved a little: the figures mid-bounce.
        loopControls = LoopControls{};
        SetHeadlessClock(SEED);
        RestartScene();
        RunFrame();
        for (int k = 0; k < 120; k++) {
            SetHeadlessKey(75, k < 4);
            SetHeadlessClock(loopState.stepClock + STEP_LENGTH + STEP_MARGIN);
            RunFrame();
        }
        SetHeadlessKey(75, false);
        ASSERT_GT(loopState.cameraX, 0.1f);
        FreezeScene(frozen);
        const LoopState loop = loopState;
        const CrowdState crowd = crowdState;
        const double next = loopState.stepClock + STEP_LENGTH + STEP_MARGIN;
        SetHeadlessClock(next);
        RunFrame();
        const std::vector<std::uint8_t> old = ReadHeadlessFrame();

        // The same frame again, after a green body picture has been swapped in.
        loopState = loop;
        crowdState = crowd;
        Write("pop_body.bmp", GreenBmp());
        ReloadFigureChecked(folder.string());
        EXPECT_TRUE(SameLoop(loopState, loop)) << "the loop's state";
        EXPECT_EQ(std::memcmp(&crowdState, &crowd, sizeof crowd), 0) << "the crowd";
        EXPECT_EQ(loopControls.frozen, frozen);
        SetHeadlessClock(next);
        RunFrame();
        const std::vector<std::uint8_t> swapped = ReadHeadlessFrame();
        const std::vector<bool> mask = FigureMask(old);
        EXPECT_GT(std::count(mask.begin(), mask.end(), true), 10000) << "figures in view";
        EXPECT_EQ(mask, FigureMask(swapped)) << "the figures stand where they stood";
        EXPECT_LT(GreenPixels(old), 50);
        EXPECT_GT(GreenPixels(swapped), 2000);
    }
    loopControls = LoopControls{};
}

// The check reads into records of its own: the figure shown stays in the tables. A
// folder that is gone when it is read leaves the figure shown as it was.
TEST_F(FigureReloadTest, TheCheckAndAGoneFolderLeaveTheFigureShown) {
    // Each snapshot leaves the body in the pose it began with: the second one's is the
    // pose every later one begins and ends with.
    Snapshot();
    const Loaded shown = Snapshot();
    Write("pop_hair.x", "#vert\n3;\n0;0;0;\n");
    const CheckResult checked = CheckAssets(folder.string(), ReadAssetFolder(folder.string()));
    EXPECT_GT(checked.problems, 0);
    ExpectSameLoad(shown, Snapshot(), "after a check");
    fs::remove_all(folder);
    const CheckResult gone = ReloadFigureChecked(folder.string());
    EXPECT_GT(gone.problems, 0);
    ExpectSameLoad(shown, Snapshot(), "after the folder went");
}

TEST_F(FigureReloadTest, FreeingEmptiesTheTablesAndDeletesTheTextures) {
    GLuint names[4];
    std::memcpy(names, textureIds, sizeof names);
    FreeFigure();
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        EXPECT_TRUE(CopySlot(slot) == SlotCopy{}) << slot;
        EXPECT_EQ(meshTable[slot].vertices, nullptr);
        EXPECT_EQ(meshTable[slot].triangles, nullptr);
        EXPECT_EQ(textureIds[slot], 0u);
        EXPECT_EQ(glIsTexture(names[slot]), GL_FALSE) << slot;
    }
    // Twice is harmless: nothing is freed or deleted again.
    FreeFigure();
    // An empty figure draws the sky alone.
    RestartScene();
    RunFrame();
    EXPECT_EQ(loopState.trianglesDrawn, 0);
}

// A file caught half-written, then finished: each load is what a first load of those
// files gives, and the frames in between draw only from arrays that are still there
// (AddressSanitizer tells otherwise).
TEST_F(FigureReloadTest, BrokenFileMidWayLeavesNothingBehind) {
    const Loaded good = Snapshot();
    const std::string hair = Read("pop_hair.x");
    const std::string body = Read("pop_body.bmp");
    struct {
        const char* name;
        std::string bytes;
    } const broken[] = {
        {"pop_hair.x", hair.substr(0, hair.size() / 2)},           // cut inside a section
        {"pop_hair.x", "#vert\n3;\n0;0;0;\n#tri\n1;\n0;0,1,7;\n"}, // an index past the vertices
        {"pop_hair.x", ""},
        {"pop_body.bmp", body.substr(0, 60)}, // header only: the buffer keeps magenta
    };
    for (const auto& b : broken) {
        Write(b.name, b.bytes);
        ReloadFigureChecked(folder.string());
        const Loaded reloaded = Snapshot();

        // The same files loaded by a program starting afresh.
        FreeFigure();
        SetAssetDirectory(folder.string());
        StartUp();
        SetAssetDirectory(SCENE_BIN_DIR);
        ExpectSameLoad(Snapshot(), reloaded, std::string(b.name) + " broken");
        const bool hairBroken = b.name == std::string("pop_hair.x");
        if (hairBroken) {
            EXPECT_TRUE(reloaded.slots[SLOT_BODY] == good.slots[SLOT_BODY]);
            EXPECT_FALSE(reloaded.slots[SLOT_HAIR] == good.slots[SLOT_HAIR]);
        } else {
            EXPECT_NE(reloaded.texels[SLOT_BODY], good.texels[SLOT_BODY]);
        }

        Write(b.name, hairBroken ? hair : body);
        ReloadFigureChecked(folder.string());
        ExpectSameLoad(good, Snapshot(), std::string(b.name) + " mended");
    }
}

// A figure maker's body file that holds each section twice (the file written out twice):
// the later sections replace the earlier ones, which are freed at every load, so the
// figure is the one the single file gives and the heap stays where it was reload after
// reload (and the leak checker finds nothing at the end of a sanitizer build's run).
// No frame is drawn, so Mesa's per-draw memory does not move the readings.
TEST_F(FigureReloadTest, RepeatedSectionsAreFreedAtEveryReload) {
    const SlotCopy single = CopySlot(SLOT_BODY);
    ASSERT_GT(single.vertexCount, 1000);
    const std::string body = Read("pop_body.x");
    Write("pop_body.x", body + "\n" + body);
    for (int i = 0; i < 3; i++) {
        ReloadFigureChecked(folder.string());
    }
    EXPECT_TRUE(CopySlot(SLOT_BODY) == single);
    const std::size_t before = HeapInUse();
    for (int i = 0; i < 20; i++) {
        ReloadFigureChecked(folder.string());
    }
    const std::size_t after = HeapInUse();
    EXPECT_TRUE(CopySlot(SLOT_BODY) == single);
    // The first sections' arrays are over 100 kB: twenty loads that kept them would
    // climb by megabytes.
    EXPECT_LT(after, before + 64 * 1024) << "before " << before << ", after " << after;
}

TEST_F(FigureReloadTest, ManyReloadsTakeNoMoreHeapThanOne) {
    // Mesa's rasteriser threads give back their per-draw memory when they get to it, so
    // the heap in use swings by megabytes from frame to frame: each reading waits for the
    // drawing to finish, the lowest reading of ten reloads is what stays, and it must not
    // climb from the first ten to the third. The first reloads are not counted: Mesa
    // grows its tables once for them.
    for (int i = 0; i < 5; i++) {
        ReloadFigureChecked(folder.string());
        RunFrame();
    }
    std::size_t floors[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    for (int i = 0; i < 30; i++) {
        ReloadFigureChecked(folder.string());
        RunFrame();
        glFinish();
        floors[i / 10] = std::min(floors[i / 10], HeapInUse());
    }
    // The figure's own arrays are about 190 kB: twenty reloads that kept them would
    // climb by almost 4 MB, well past the 1 MB that Mesa's own bookkeeping may move.
    EXPECT_LT(floors[2], floors[0] + 1024 * 1024)
        << "first " << floors[0] << ", third " << floors[2];
}

} // namespace
