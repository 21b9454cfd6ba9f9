// scene-preview's step between frames on the headless context: a folder read on its own
// thread while the steps go on, a change told during a read read after it, and an end
// that abandons a read in progress rather than waiting for it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/startup.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_table.h"
#include "platform/headless_host.h"
#include "tests/support/files.h"
#include "tools/preview/checked_reload.h"
#include "tools/preview/preview_loop.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The scene started on a copy of the default folder, which the loop watches.
struct Scene {
    std::string folder;
    PreviewLoop loop;
};

bool StartScene(Scene& scene) {
    scene.folder = MakeTempDirectory("scene-preview-loop");
    for (const char* name : FIGURE_FILES) {
        if (!CopyFile(name, scene.folder + "/" + name)) {
            return false;
        }
    }
    OpenSceneView();
    ReloadFigureChecked(scene.folder);
    SetRenderState();
    StartPreviewLoop(scene.loop, scene.folder, Now());
    return true;
}

// A sparse file of size bytes renamed onto name: zeros that take seconds to read.
bool RenameSparseFileInto(const std::string& folder, const char* name, off_t size) {
    const std::string path = folder + "/" + name, beside = path + ".saving";
    const int descriptor = open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool sized = descriptor >= 0 && ftruncate(descriptor, size) == 0;
    return descriptor >= 0 && close(descriptor) == 0 && sized &&
           std::rename(beside.c_str(), path.c_str()) == 0;
}

bool RenameCopyInto(const std::string& from, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name, beside = path + ".saving";
    return CopyFile(from, beside) && std::rename(beside.c_str(), path.c_str()) == 0;
}

// The bytes this process has read through the system so far, by all its threads (rchar
// of /proc/self/io); -1 where the system keeps no such count.
long long BytesReadSoFar() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    long long bytes = -1;
    if (io != nullptr) {
        if (std::fscanf(io, "rchar: %lld", &bytes) != 1) {
            bytes = -1;
        }
        std::fclose(io);
    }
    return bytes;
}

// Steps until the loop has a read in progress, then waits, without stepping, until that
// read is well into a large body mesh: the process has read megabytes more than all the
// other files of the folder hold. A read in progress may not have reached the body yet,
// and a body that is open may only be the look at its kind that comes before its read;
// a body being read is read as it stood when it was opened, whatever lands on its name.
// False after ten seconds (a sanitizer build on a busy machine) or once the read is over.
bool StepUntilReadingTheBody(Scene& scene) {
    const long long before = BytesReadSoFar();
    long long others = 0;
    for (const char* name : FIGURE_FILES) {
        if (std::string(name) != "pop_body.x") {
            others += static_cast<long long>(std::filesystem::file_size(scene.folder + "/" + name));
        }
    }
    // The margin stands for the system's own reads: the folder's events, these looks.
    const long long inside = before + others + (8 << 20);
    CheckResult result;
    const double start = Now();
    while (!scene.loop.reading.busy && Now() - start < 10.0) {
        StepPreviewLoop(scene.loop, Now(), result);
    }
    while (before >= 0 && scene.loop.reading.busy && !scene.loop.reading.done.load() &&
           BytesReadSoFar() < inside && Now() - start < 10.0) {
        usleep(1000);
    }
    return before >= 0 && scene.loop.reading.busy && !scene.loop.reading.done.load() &&
           BytesReadSoFar() >= inside;
}

// While a 512 MB body mesh is read, no step waits for it; the body put back during the
// read lands too, and is read once the first read is over: the figure ends as the
// folder ends, not as it stood when the read began.
TEST(PreviewLoop, AChangeDuringAReadIsReadAfterItAndNoStepWaits) {
    Scene scene;
    ASSERT_TRUE(StartScene(scene));
    const std::uint16_t bodyVertices = meshTable[SLOT_BODY].vertexCount;
    ASSERT_GT(bodyVertices, 0);
    ASSERT_TRUE(RenameSparseFileInto(scene.folder, "pop_body.x", off_t(512) << 20));
    ASSERT_GE(BytesReadSoFar(), 0) << "/proc/self/io counts the bytes read";
    ASSERT_TRUE(StepUntilReadingTheBody(scene)) << "the zeros are being read";
    ASSERT_TRUE(RenameCopyInto("pop_body.x", scene.folder, "pop_body.x"));
    ASSERT_TRUE(scene.loop.reading.busy) << "the read is under way while the body is put back";

    std::vector<CheckResult> loaded;
    double longestStep = 0.0;
    const double start = Now();
    while (loaded.size() < 2 && Now() - start < 60.0) {
        CheckResult result;
        const double stepStart = Now();
        const PreviewNews news = StepPreviewLoop(scene.loop, Now(), result);
        longestStep = std::max(longestStep, Now() - stepStart);
        if (news == PreviewNews::Loaded) {
            loaded.push_back(result);
            if (loaded.size() == 1) {
                EXPECT_EQ(meshTable[SLOT_BODY].vertexCount, 0) << "the zeros swapped in";
            }
        }
        usleep(2000); // the frame the step stands beside
    }
    std::printf("the longest step in %.1f s of reading: %.1f ms\n", Now() - start,
                longestStep * 1000.0);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_GT(loaded[0].problems, 0) << "the zeros read first";
    EXPECT_EQ(loaded[1].problems, 0) << FormatText(loaded[1]);
    EXPECT_EQ(meshTable[SLOT_BODY].vertexCount, bodyVertices) << "the body back";
    EXPECT_LT(longestStep, 0.1);
    EndPreviewLoop(scene.loop, 1.0);
    RemoveDirectoryTree(scene.folder);
}

// An end during the read of a 1 GB body mesh stops the read at its next chunk: the
// reading thread is over and joined well within the wait allowed, none of it left.
TEST(PreviewLoop, AnEndAbandonsAReadInProgress) {
    Scene scene;
    ASSERT_TRUE(StartScene(scene));
    ASSERT_TRUE(RenameSparseFileInto(scene.folder, "pop_body.x", off_t(1) << 30));
    ASSERT_GE(BytesReadSoFar(), 0) << "/proc/self/io counts the bytes read";
    ASSERT_TRUE(StepUntilReadingTheBody(scene)) << "the zeros are being read";
    const double start = Now();
    EndPreviewLoop(scene.loop, 2.0);
    const double ended = Now() - start;
    std::printf("a read of 1 GB abandoned in %.1f ms\n", ended * 1000.0);
    EXPECT_FALSE(scene.loop.reading.busy) << "the reading thread was joined";
    EXPECT_LT(ended, 0.25);
    RemoveDirectoryTree(scene.folder);
}

} // namespace
