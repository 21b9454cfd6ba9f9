// Unit tests of SwingArms: the worked poses, the strict limits, mirror symmetry, no accumulation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "formats/bits.h"
#include "mesh/arm_swing.h"
#include "mesh/mesh_table.h"

namespace {

constexpr float HALF_PI = 1.57079632679489661923f;

std::uint32_t Bits(float value) {
    return BitCast<std::uint32_t>(value);
}

struct Pose {
    float x, y;
};

class ArmSwingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(meshTable, 0, sizeof(meshTable));
    }
    void TearDown() override {
        std::memset(meshTable, 0, sizeof(meshTable));
    }

    // The body slot as the scaling leaves it: vertices equal to their rest positions,
    // with z, normals and texture coordinates that the swing must not touch.
    void Fill(const std::vector<Pose>& points) {
        vertices.clear();
        rest.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float k = static_cast<float>(i);
            const float z = 0.01f * k - 0.3f;
            vertices.push_back({points[i].x, points[i].y, z, 0.5f, -0.5f, k, 0.125f * k, 0.75f});
            rest.insert(rest.end(), {points[i].x, points[i].y, z});
        }
        meshTable[SLOT_BODY].vertexCount = static_cast<std::uint16_t>(points.size());
        meshTable[SLOT_BODY].vertices = vertices.data();
        meshTable[SLOT_BODY].restPositions = rest.data();
    }

    std::vector<MeshVertex> vertices;
    std::vector<float> rest;
};

TEST_F(ArmSwingTest, WorkedPoses) {
    // Bits worked out separately from the rounding rules; the rounded figures are the
    // ones quoted for the design of the swing.
    struct Case {
        float t;
        Pose rest;
        Pose near;
        std::uint32_t x, y;
    };
    const Case cases[] = {
        {0.0f, {-0.24f, 0.0f}, {-0.2224f, -0.1617f}, 0xbe63b84b, 0xbe258c82},
        {0.0f, {0.24f, 0.0f}, {0.2224f, -0.1617f}, 0x3e63b84b, 0xbe258c82},
        {0.0f, {-0.14f, -0.06f}, {-0.1097f, -0.1317f}, 0xbde09b04, 0xbe06e5b3},
        {HALF_PI, {-0.24f, 0.0f}, {-0.1842f, -0.2110f}, 0xbe3c9cbd, 0xbe58171f},
        {-HALF_PI, {-0.24f, 0.0f}, {-0.2443f, -0.1032f}, 0xbe7a2512, 0xbdd36a55},
        {2.5f, {-0.5f, 0.3f}, {-0.5953f, -0.2412f}, 0xbf186518, 0xbe77093d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "t=" << c.t << " rest=(" << c.rest.x << ", " << c.rest.y << ")");
        Fill({c.rest});
        SwingArms(c.t, SLOT_BODY);
        EXPECT_NEAR(vertices[0].x, c.near.x, 1e-4);
        EXPECT_NEAR(vertices[0].y, c.near.y, 1e-4);
        EXPECT_EQ(Bits(vertices[0].x), c.x);
        EXPECT_EQ(Bits(vertices[0].y), c.y);
    }
}

TEST_F(ArmSwingTest, PointsOutsideTheArmRegionsNeverMove) {
    const float nearestFour = 0.04f; // just below 0.04: not beyond the side limit
    ASSERT_LT(static_cast<double>(nearestFour), 0.04);
    const std::vector<Pose> points = {
        {0.02f, 0.1f},        {0.3f, -0.1f}, {-0.3f, -0.1f}, {nearestFour, 0.2f},
        {-nearestFour, 0.2f}, {0.0f, 0.5f},  {-0.0f, 0.5f},  {0.5f, -0.0800001f},
    };
    Fill(points);
    for (float t : {0.0f, 1.0f, -HALF_PI, HALF_PI, 3.0f, 11.96f, -40.0f}) {
        SCOPED_TRACE(t);
        SwingArms(t, SLOT_BODY);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(Bits(vertices[i].x), Bits(points[i].x)) << i;
            EXPECT_EQ(Bits(vertices[i].y), Bits(points[i].y)) << i;
        }
    }
}

TEST_F(ArmSwingTest, TheFloatNearestTheHeightLimitIsInsideTheArm) {
    const float nearestLimit = -0.08f; // just above -0.08
    ASSERT_GT(static_cast<double>(nearestLimit), -0.08);
    Fill({{0.2f, nearestLimit}, {-0.2f, nearestLimit}});
    SwingArms(1.0f, SLOT_BODY);
    EXPECT_EQ(Bits(vertices[0].x), 0x3dd0b0beu);
    EXPECT_EQ(Bits(vertices[0].y), 0xbe55e771u);
    EXPECT_NE(Bits(vertices[1].x), Bits(-0.2f));
    EXPECT_NE(Bits(vertices[1].y), Bits(nearestLimit));
}

TEST_F(ArmSwingTest, MirroredRestPointsGiveMirroredPoses) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> side(0.0f, 0.9f);
    std::uniform_real_distribution<float> height(-0.3f, 0.4f);
    std::vector<Pose> points;
    for (int i = 0; i < 500; ++i) {
        const Pose p = {side(generator), height(generator)};
        points.push_back(p);
        points.push_back({-p.x, p.y});
    }
    Fill(points);
    for (float t : {0.0f, 0.7f, 2.0f, -2.9f}) {
        SwingArms(t, SLOT_BODY);
        for (std::size_t i = 0; i < points.size(); i += 2) {
            EXPECT_EQ(Bits(vertices[i + 1].x), Bits(-vertices[i].x)) << t << " " << i;
            EXPECT_EQ(Bits(vertices[i + 1].y), Bits(vertices[i].y)) << t << " " << i;
        }
    }
}

TEST_F(ArmSwingTest, OnlyXAndYAreWritten) {
    Fill({{-0.24f, 0.0f}, {0.5f, 0.1f}, {0.02f, 0.1f}});
    const std::vector<MeshVertex> before = vertices;
    const std::vector<float> restBefore = rest;
    SwingArms(0.9f, SLOT_BODY);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(Bits(vertices[i].z), Bits(before[i].z));
        EXPECT_EQ(Bits(vertices[i].nx), Bits(before[i].nx));
        EXPECT_EQ(Bits(vertices[i].ny), Bits(before[i].ny));
        EXPECT_EQ(Bits(vertices[i].nz), Bits(before[i].nz));
        EXPECT_EQ(Bits(vertices[i].u), Bits(before[i].u));
        EXPECT_EQ(Bits(vertices[i].v), Bits(before[i].v));
    }
    EXPECT_EQ(std::memcmp(rest.data(), restBefore.data(), rest.size() * sizeof(float)), 0);
    EXPECT_NE(Bits(vertices[0].x), Bits(before[0].x));
}

TEST_F(ArmSwingTest, TheLastCallAloneDecidesThePose) {
    std::vector<Pose> points;
    for (int i = 0; i < 37; ++i) {
        points.push_back({-0.9f + 0.05f * i, 0.3f - 0.01f * i});
    }
    Fill(points);
    SwingArms(2.0f, SLOT_BODY);
    const std::vector<MeshVertex> once = vertices;
    SwingArms(-1.3f, SLOT_BODY);
    SwingArms(8.0f, SLOT_BODY);
    SwingArms(2.0f, SLOT_BODY);
    EXPECT_EQ(std::memcmp(vertices.data(), once.data(), once.size() * sizeof(MeshVertex)), 0);
}

TEST_F(ArmSwingTest, ASlotWithoutArraysIsLeftAlone) {
    Fill({{-0.24f, 0.0f}});
    meshTable[SLOT_BODY].restPositions = nullptr;
    SwingArms(0.0f, SLOT_BODY);
    EXPECT_EQ(Bits(vertices[0].x), Bits(-0.24f));

    meshTable[SLOT_BODY].restPositions = rest.data();
    meshTable[SLOT_BODY].vertices = nullptr;
    SwingArms(0.0f, SLOT_BODY); // must not write anywhere
    EXPECT_EQ(Bits(vertices[0].x), Bits(-0.24f));

    meshTable[SLOT_BODY].vertices = vertices.data();
    meshTable[SLOT_BODY].vertexCount = 0;
    SwingArms(0.0f, SLOT_BODY);
    EXPECT_EQ(Bits(vertices[0].x), Bits(-0.24f));
}

} // namespace
