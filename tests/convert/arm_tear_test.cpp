// The tear measure of the arm swing, on our own figure and on shapes made to tear, and the
// fit that scene-convert chooses by it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/arm_tear.h"
#include "mesh/figure_parts.h"
#include "tools/check/asset_check.h"
#include "tools/convert/arm_fit.h"
#include "tools/convert/figure_files.h"

#include <filesystem>
#include <unistd.h>

namespace {

double Tear(const std::vector<float>& positions, const std::vector<std::uint32_t>& triangles) {
    return ArmSwingTear(positions.data(), positions.size() / 3, triangles.data(),
                        triangles.size() / 3);
}

TEST(ArmTear, OurOwnFigureDoesNotTear) {
    FigureData figure;
    std::string error;
    ASSERT_TRUE(ReadFigureFolder(SCENE_BIN_DIR, figure, error)) << error;
    ASSERT_GT(figure.parts[0].triangles.size(), 300u);
    EXPECT_EQ(BodyTear(figure.parts[0]), 0.0);
    // Its hands are in the swing: the measure is not 0 for want of anything moving.
    std::vector<float> positions;
    for (const FigureVertex& v : figure.parts[0].vertices) {
        positions.insert(positions.end(), {v.x, v.y, v.z});
    }
    const std::vector<bool> moved = ArmSwingMovedVertices(positions.data(), positions.size() / 3);
    EXPECT_GT(std::count(moved.begin(), moved.end(), true), 20);
}

// File units: the swing turns what lies above 0.9333 and beyond 0.1333 of the centre line
// about pivots at (0.1333, 1).
TEST(ArmTear, OnlyTrianglesThatTheSwingPullsApartCountByTheirArea) {
    struct Case {
        const char* what;
        std::vector<float> positions;
        std::vector<std::uint32_t> triangles;
        double share;
    };
    const std::vector<Case> cases = {
        // Wholly in the arm: turned as one, stretched nowhere.
        {"an arm", {0.3f, 1.0f, 0.0f, 0.6f, 1.0f, 0.0f, 0.3f, 1.1f, 0.0f}, {0, 1, 2}, 0.0},
        // Wholly below the arms, or on the centre line.
        {"a leg", {0.3f, 0.2f, 0.0f, 0.6f, 0.2f, 0.0f, 0.3f, 0.5f, 0.0f}, {0, 1, 2}, 0.0},
        {"a chest", {-0.1f, 1.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, 1.3f, 0.0f}, {0, 1, 2}, 0.0},
        // A chest wider than the centre region: its side turns down and away from its middle.
        {"a wide chest", {0.0f, 1.3f, 0.0f, 0.3f, 1.3f, 0.0f, 0.0f, 1.4f, 0.0f}, {0, 1, 2}, 1.0},
        // One torn triangle beside an untorn one of twice its area.
        {"by area",
         {0.0f, 1.3f, 0.0f, 0.3f, 1.3f, 0.0f, 0.0f, 1.4f, 0.0f, -0.1f, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f,
          -0.1f, 0.3f, 0.0f},
         {0, 1, 2, 3, 4, 5},
         1.0 / 3.0},
        {"no area", {0.0f, 1.3f, 0.0f, 0.5f, 1.3f, 0.0f, 1.0f, 1.3f, 0.0f}, {0, 1, 2}, 0.0},
        // Held by the chest and pulled apart only at the swing's highest or lowest angle:
        // the poses at the ends of the swing count as much as its middle.
        {"at the ends of the swing",
         {0.12f, 1.25f, 0.0f, 0.72f, 1.02f, 0.0f, 0.36f, 1.09f, 0.0f},
         {0, 1, 2},
         1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Tear(c.positions, c.triangles), c.share, 1e-6) << c.what;
    }
}

// A body of boxes: legs, a torso as wide as given, arms held straight out, a head; each
// box's sides cut into a grid so that the swing's edge falls inside them.
PartData BoxBody(float torsoHalfWidth) {
    PartData body;
    const float boxes[][6] = {
        {-0.15f, 0.0f, -0.05f, -0.05f, 0.9f, 0.05f},
        {0.05f, 0.0f, -0.05f, 0.15f, 0.9f, 0.05f},
        {-torsoHalfWidth, 0.9f, -0.1f, torsoHalfWidth, 1.45f, 0.1f},
        {-0.8f, 1.35f, -0.05f, 0.8f, 1.45f, 0.05f},
        {-0.1f, 1.45f, -0.1f, 0.1f, 1.7f, 0.1f},
    };
    constexpr int CUTS = 8;
    for (const auto& b : boxes) {
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const std::uint32_t first = static_cast<std::uint32_t>(body.vertices.size());
                for (int i = 0; i <= CUTS; ++i) {
                    for (int j = 0; j <= CUTS; ++j) {
                        float p[3];
                        p[axis] = b[side ? axis + 3 : axis];
                        p[u] = b[u] + (b[u + 3] - b[u]) * i / CUTS;
                        p[v] = b[v] + (b[v + 3] - b[v]) * j / CUTS;
                        body.vertices.push_back({p[0], p[1], p[2], 0, 1, 0, 0, 0});
                    }
                }
                for (int i = 0; i < CUTS; ++i) {
                    for (int j = 0; j < CUTS; ++j) {
                        const std::uint32_t a = first + i * (CUTS + 1) + j;
                        body.triangles.insert(body.triangles.end(), {a, a + CUTS + 1, a + 1, a + 1,
                                                                     a + CUTS + 1, a + CUTS + 2});
                    }
                }
            }
        }
    }
    return body;
}

// A torso of real width crosses the arm region at our figure's size and tears; the fit
// finds a size where it does not, standing on the ground, the hands still swinging.
TEST(ArmFit, AWideTorsoIsGivenTheSizeAtWhichTheSwingTearsLeast) {
    FigureData figure;
    figure.parts[0] = BoxBody(0.25f);
    EXPECT_GT(BodyTear(figure.parts[0]), 0.05);
    const ArmFit fit = ChooseArmFit(figure.parts, -1.0);
    EXPECT_TRUE(fit.armsOut);
    EXPECT_TRUE(fit.armsSwing);
    ASSERT_TRUE(ApplyFit(fit, figure.parts));
    double low[3], high[3];
    PartsBox(figure.parts, low, high);
    EXPECT_NEAR(low[1], 0.0, 1e-6);
    EXPECT_NEAR(low[0] + high[0], 0.0, 1e-6);
    EXPECT_GE(high[1] - low[1], FIT_LOWEST - 1e-9);
    EXPECT_LE(high[1] - low[1], FIT_HIGHEST + 1e-9);
    EXPECT_NEAR(BodyTear(figure.parts[0]), fit.tear, 1e-12);
    EXPECT_LE(fit.tear, TEAR_WARNING);

    // With shoulders known, they go to the pivots' height when that tears no worse.
    FigureData again;
    again.parts[0] = BoxBody(0.12f);
    const ArmFit shoulders = ChooseArmFit(again.parts, 1.4);
    EXPECT_TRUE(shoulders.atShoulders);
    EXPECT_NEAR(shoulders.scale, 1.0 / 1.4, 1e-12);
}

// scene-check tells the same tear: 0 for our figure, and the torn torso's share as the
// measure has it, with a word that it tears.
TEST(ArmTear, SceneCheckReportsTheSameMeasure) {
    const std::string folder =
        std::filesystem::temp_directory_path().string() + "/arm_tear_" + std::to_string(::getpid());
    FigureData figure;
    figure.parts[0] = BoxBody(0.25f);
    for (int part = 0; part < 3; ++part) {
        const int size = FIGURE_PARTS[part].pictureSize;
        figure.parts[part].picture = {size, size, std::vector<std::uint8_t>(size * size * 3, 200)};
        if (part > 0) {
            figure.parts[part].vertices = {{0, 0, 0, 0, 1, 0, 0, 0}};
            figure.parts[part].emptyOnPurpose = "a test";
        }
    }
    std::string error;
    ASSERT_TRUE(WriteFigureFolder(folder, figure, error)) << error;
    char expected[80];
    std::snprintf(expected, sizeof expected,
                  "the arm swing stretches %.1f %% of the body: it tears",
                  100.0 * BodyTear(figure.parts[0]));
    for (const auto& [dir, words] :
         {std::pair<std::string, std::string>{SCENE_BIN_DIR, "stretches 0.0 % of the "
                                                             "body"},
          {folder, expected}}) {
        const CheckResult check = CheckAssets(dir, ReadAssetFolder(dir));
        ASSERT_EQ(check.parts.size(), 3u);
        bool found = false;
        for (const Finding& finding : check.parts[0].findings) {
            found = found ||
                    (finding.kind == "arm-tear" && finding.text.find(words) != std::string::npos);
        }
        EXPECT_TRUE(found) << dir << ": " << words;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
