// The default scene at a fixed time and seed, rendered headless with our default assets,
// against the reference picture kept in tests/gl/reference/.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "mesh/mesh_table.h"
#include "platform/headless_host.h"
#include "tools/common/png_io.h"

namespace {

const std::string ReferencePath =
    std::string(SCENE_SOURCE_DIR) + "/tests/gl/reference/default_scene.png";
const std::string ActualPath = std::string(SCENE_BIN_DIR) + "/default_scene.actual.png";

// The clock reading at the first scene reset seeds the crowd; 480 steps (12 s) later
// the figures are still hopping, mid-sway and mid-swing.
constexpr double SEED = 1000.0;
constexpr long STEPS = 480;

// A pixel differs when one channel is more than ChannelTolerance apart; the picture
// matches while no more than DifferingLimit pixels differ.
constexpr int CHANNEL_TOLERANCE = 8;
constexpr double DIFFERING_FRACTION = 0.001;

std::vector<std::uint8_t> RenderDefaultScene() {
    SetHeadlessClock(SEED);
    StartUp();
    RunFrame();
    for (long k = 1; k <= STEPS; ++k) {
        SetHeadlessClock(loopState.stepClock + STEP_LENGTH + STEP_MARGIN);
        RunFrame();
    }
    return ReadHeadlessFrame();
}

// Pixels of the lower half that are not the sky blue: the figures standing there.
long FigurePixels(const std::vector<std::uint8_t>& rgba) {
    long count = 0;
    for (int y = HEADLESS_HEIGHT / 2; y < HEADLESS_HEIGHT; ++y) {
        for (int x = 0; x < HEADLESS_WIDTH; ++x) {
            const std::uint8_t* p = &rgba[4 * (static_cast<std::size_t>(y) * HEADLESS_WIDTH + x)];
            const bool sky = p[0] < 8 && p[1] > 120 && p[1] < 136 && p[2] > 247;
            count += sky ? 0 : 1;
        }
    }
    return count;
}

TEST(DefaultScene, MatchesTheReferencePicture) {
    // The default figure must be there, or the picture would show only the sky.
    const std::vector<std::uint8_t> actual = RenderDefaultScene();
    ASSERT_GT(meshTable[SLOT_BODY].triangleCount, 0) << "default assets missing in " SCENE_BIN_DIR;
    ASSERT_EQ(actual.size(), 4u * HEADLESS_WIDTH * HEADLESS_HEIGHT);
    EXPECT_GT(FigurePixels(actual), 20000) << "the figures should fill part of the lower half";

    const char* update = std::getenv("SCENE_UPDATE_REFERENCE");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(WritePng(ReferencePath, HEADLESS_WIDTH, HEADLESS_HEIGHT, actual.data()));
        GTEST_SKIP() << "reference written to " << ReferencePath;
    }

    int width = 0, height = 0;
    std::vector<std::uint8_t> reference;
    ASSERT_TRUE(ReadPng(ReferencePath, width, height, reference))
        << "no reference picture at " << ReferencePath
        << "; see tests/gl/reference/README.md for how it is made";
    ASSERT_EQ(width, HEADLESS_WIDTH);
    ASSERT_EQ(height, HEADLESS_HEIGHT);

    long differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < actual.size(); i += 4) {
        int pixelLargest = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            pixelLargest = std::max(pixelLargest, std::abs(actual[i + c] - reference[i + c]));
        }
        largest = std::max(largest, pixelLargest);
        differing += pixelLargest > CHANNEL_TOLERANCE ? 1 : 0;
    }
    const long limit = static_cast<long>(DIFFERING_FRACTION * HEADLESS_WIDTH * HEADLESS_HEIGHT);
    if (differing > limit) {
        WritePng(ActualPath, HEADLESS_WIDTH, HEADLESS_HEIGHT, actual.data());
    }
    EXPECT_LE(differing, limit) << differing << " pixels differ (largest channel difference "
                                << largest << "); the picture made now is in " << ActualPath;
}

} // namespace
