// Unit tests of SwingArms: the worked poses, the strict limits, mirror symmetry, no
// accumulation; and every vector path held to the plain loop's bits.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/bit_cast.h"
#include "mesh/arm_swing.h"
#include "mesh/figure_parts.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"
#include "tests/support/maximal_mesh.h"

namespace {

// Checks the arm swing by putting hand-made vertices into the global mesh table and comparing the
// swung coordinates, mostly bit for bit. The fixture owns the vertex and rest arrays and Fill
// points the body slot at them, so a test calls Fill, then SwingArms, then reads the result
// straight from its own vectors. The table outlives a single test, so it is zeroed before and
// after each one.
constexpr float HALF_PI = 1.57079632679489661923f;

// Stricter than float equality: 0.0f and -0.0f compare equal as floats but differ here in the sign
// bit, and a rounding difference in the last place shows too.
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
    // The slot only borrows the fixture's vectors, which die with the fixture, so its pointers are
    // wiped here and not freed.
    void TearDown() override {
        std::memset(meshTable, 0, sizeof(meshTable));
    }

    // The body slot as the scaling leaves it: vertices equal to their rest positions,
    // with z, normals and texture coordinates that the swing must not touch.
    void Fill(const std::vector<Pose>& points) {
        // Clearing first lets one test call Fill repeatedly, as WorkedPoses does for its cases.
        vertices.clear();
        rest.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float k = static_cast<float>(i);
            const float z = 0.01f * k - 0.3f;
            vertices.push_back({points[i].x, points[i].y, z, 0.5f, -0.5f, k, 0.125f * k, 0.75f});
            rest.insert(rest.end(), {points[i].x, points[i].y, z});
        }
        // The pointers are taken after the last push_back, because a growing vector moves its
        // storage. The 16-bit count limits a test to 65,535 points.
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
    // The first two rows are mirror images: their x patterns 0xbe63b84b and 0x3e63b84b differ only
    // in the sign bit, and y is the same.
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
        // The loose check ties the result to the readable four-digit figures; the exact one after
        // it catches a change in the order or precision of the arithmetic.
        EXPECT_NEAR(vertices[0].x, c.near.x, 1e-4);
        EXPECT_NEAR(vertices[0].y, c.near.y, 1e-4);
        EXPECT_EQ(Bits(vertices[0].x), c.x);
        EXPECT_EQ(Bits(vertices[0].y), c.y);
    }
}

TEST_F(ArmSwingTest, PointsOutsideTheArmRegionsNeverMove) {
    const float nearestFour = 0.04f; // just below 0.04: not beyond the side limit
    ASSERT_LT(static_cast<double>(nearestFour), 0.04);
    // Each point fails a limit: 0.02 is too near the middle, a height of -0.1 is too low, and
    // -0.0800001 misses the height limit by a hair. The pair of zeros checks that the sign of -0.0
    // survives.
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
    // The float is about -0.0799999982. It is above the limit only when compared with the double
    // -0.08; against -0.08f it would be equal, and a strict comparison would shut it out.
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
        // Braces evaluate from left to right, so the side is drawn before the height.
        const Pose p = {side(generator), height(generator)};
        points.push_back(p);
        points.push_back({-p.x, p.y});
    }
    Fill(points);
    for (float t : {0.0f, 0.7f, 2.0f, -2.9f}) {
        SwingArms(t, SLOT_BODY);
        // Even entries are the drawn points, and the odd entry after each is its mirror image.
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
    // Without this check a swing that did nothing would pass the test.
    EXPECT_NE(Bits(vertices[0].x), Bits(before[0].x));
}

TEST_F(ArmSwingTest, TheLastCallAloneDecidesThePose) {
    std::vector<Pose> points;
    for (int i = 0; i < 37; ++i) {
        // Runs from (-0.9, 0.3) to about (0.9, -0.06), through both arms and the strip between
        // them.
        points.push_back({-0.9f + 0.05f * i, 0.3f - 0.01f * i});
    }
    Fill(points);
    SwingArms(2.0f, SLOT_BODY);
    const std::vector<MeshVertex> once = vertices;
    SwingArms(-1.3f, SLOT_BODY);
    SwingArms(8.0f, SLOT_BODY);
    // If a call started from the current vertices and not from the rest positions, the two calls
    // in between would leave their trace here.
    SwingArms(2.0f, SLOT_BODY);
    EXPECT_EQ(std::memcmp(vertices.data(), once.data(), once.size() * sizeof(MeshVertex)), 0);
}

TEST_F(ArmSwingTest, ASlotWithoutArraysIsLeftAlone) {
    // WorkedPoses shows this point moving to x = -0.2224 at t = 0, so an unchanged -0.24 proves
    // that the slot was skipped.
    Fill({{-0.24f, 0.0f}});
    meshTable[SLOT_BODY].restPositions = nullptr;
    SwingArms(0.0f, SLOT_BODY);
    EXPECT_EQ(Bits(vertices[0].x), Bits(-0.24f));

    meshTable[SLOT_BODY].restPositions = rest.data();
    meshTable[SLOT_BODY].vertices = nullptr;
    SwingArms(0.0f, SLOT_BODY); // must not write anywhere
    EXPECT_EQ(Bits(vertices[0].x), Bits(-0.24f));

    meshTable[SLOT_BODY].vertices = vertices.data();
    // Both arrays are back in place, so the zero count alone has to stop the swing.
    meshTable[SLOT_BODY].vertexCount = 0;
    SwingArms(0.0f, SLOT_BODY);
    EXPECT_EQ(Bits(vertices[0].x), Bits(-0.24f));
}

// --- the vector paths against the plain loop -------------------------------------------

float FloatOfBits(std::uint32_t bits) {
    return BitCast<float>(bits);
}

// The phases a long run passes (figure n at 2n + armPhase, as the crowd forms them),
// both zeros, the swing's extremes, and phases far from zero.
std::vector<float> Phases() {
    std::vector<float> phases = {0.0f, -0.0f, HALF_PI, -HALF_PI, 1e-30f, 11.96f, 3.0e6f, -1.0e30f};
    float armPhase = 0.0f;
    for (int step = 0; step < 60; ++step) {
        for (int n = 1; n <= 5; ++n) {
            phases.push_back(static_cast<float>(static_cast<double>(static_cast<float>(2 * n)) +
                                                static_cast<double>(armPhase)));
        }
        armPhase += 0.12f;
    }
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> any(-100.0f, 100.0f);
    for (int i = 0; i < 40; ++i) {
        phases.push_back(any(generator));
    }
    return phases;
}

// Rest coordinates that probe every rule: both limits and their float neighbours, the
// pivots, both zeros, subnormals, the extremes of float, infinities and NaNs (quiet and
// signalling, either sign, with payloads), and the two heights whose offset from the
// pivot, y + 0.06 in double, lies exactly halfway between two floats (ties go to even).
std::vector<float> SpecialCoordinates() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values;
    for (float limit : {0.04f, -0.04f, -0.08f, 0.08f, -0.06f, 0.06f}) {
        values.insert(values.end(), {limit, std::nextafter(limit, inf), std::nextafter(limit, -inf),
                                     std::nextafter(std::nextafter(limit, inf), inf)});
    }
    values.insert(values.end(), {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 1e-40f,
                                 -3e-39f,
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 3e38f,
                                 -2e38f,
                                 inf,
                                 -inf,
                                 FloatOfBits(0x7fc00000),
                                 FloatOfBits(0xffc00000),
                                 FloatOfBits(0x7f800001),
                                 FloatOfBits(0xff812345),
                                 FloatOfBits(0x7fc54321),
                                 FloatOfBits(0x300f5c29),
                                 FloatOfBits(0xbd75c28f)});
    return values;
}

// count vertices whose x and y are, in turn, special, ordinary (in and around the arm
// regions) or of any size and sign; z, normals and texture coordinates are arbitrary.
OwnMesh RandomMesh(int count, unsigned seed) {
    const std::vector<float> special = SpecialCoordinates();
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<std::size_t> pick(0, special.size() - 1);
    std::uniform_real_distribution<float> near(-1.0f, 1.0f);
    std::uniform_real_distribution<float> exponent(-45.0f, 38.0f);
    auto coordinate = [&]() {
        const int k = kind(generator);
        if (k < 4) {
            return special[pick(generator)];
        }
        if (k < 8) {
            return near(generator);
        }
        return (near(generator) < 0 ? -1.0f : 1.0f) * std::pow(10.0f, exponent(generator));
    };
    OwnMesh mesh;
    for (int i = 0; i < count; ++i) {
        const float x = coordinate(), y = coordinate(), z = near(generator);
        mesh.vertices.push_back({x, y, z, near(generator), near(generator), near(generator),
                                 near(generator), near(generator)});
        mesh.rest.insert(mesh.rest.end(), {x, y, z});
    }
    return mesh;
}

std::string Hex(float value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(Bits(value)));
    return text;
}

// Poses the slot by the plain loop and then by the path, and compares all 32 bytes of
// every vertex. Before the path runs, x and y hold a NaN that no pose makes, so a vertex
// the path fails to write shows.
::testing::AssertionResult SamePose(ArmSwingPath path, int slot, float t) {
    MeshSlot& mesh = meshTable[slot];
    SwingArmsBy(ARM_SWING_PLAIN, t, slot);
    const std::vector<MeshVertex> plain(mesh.vertices, mesh.vertices + mesh.vertexCount);
    for (int i = 0; i < mesh.vertexCount; ++i) {
        mesh.vertices[i].x = mesh.vertices[i].y = FloatOfBits(0x7fa5a5a5);
    }
    SwingArmsBy(path, t, slot);
    for (int i = 0; i < mesh.vertexCount; ++i) {
        if (std::memcmp(&plain[i], &mesh.vertices[i], sizeof(MeshVertex)) != 0) {
            return ::testing::AssertionFailure()
                   << "t=" << t << " vertex " << i << " of " << mesh.vertexCount << ", rest ("
                   << Hex(mesh.restPositions[3 * i]) << ", " << Hex(mesh.restPositions[3 * i + 1])
                   << "): plain (" << Hex(plain[i].x) << ", " << Hex(plain[i].y) << "), path ("
                   << Hex(mesh.vertices[i].x) << ", " << Hex(mesh.vertices[i].y) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

class ArmSwingPathTest : public ::testing::TestWithParam<ArmSwingPath> {
  protected:
    void SetUp() override {
        std::memset(meshTable, 0, sizeof(meshTable));
        if (!HasArmSwingPath(GetParam())) {
            GTEST_SKIP() << "this build or processor lacks the path";
        }
    }
    void TearDown() override {
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            if (loaded[slot]) {
                FreeMeshSlot(meshTable[slot]);
            }
        }
        std::memset(meshTable, 0, sizeof(meshTable));
    }

    // Our figure as the program has it: read beside the program and scaled.
    void LoadFigure() {
        for (const FigurePart& part : FIGURE_PARTS) {
            MeshReport report;
            LoadMeshFromPath(std::string(SCENE_BIN_DIR) + "/" + part.meshFile, part.slot, &report);
            loaded[part.slot] = true;
            ASSERT_GT(meshTable[part.slot].vertexCount, 0) << part.meshFile;
        }
        ScaleMeshes();
    }

    bool loaded[4] = {};
};

TEST_P(ArmSwingPathTest, DefaultBodyAtEveryPhase) {
    LoadFigure();
    for (float t : Phases()) {
        ASSERT_TRUE(SamePose(GetParam(), SLOT_BODY, t));
    }
}

TEST_P(ArmSwingPathTest, ThreeMaximalMeshes) {
    LoadFigure();
    OwnMesh maximal[4];
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        maximal[slot] = MaximalMesh(meshTable[slot]);
        ASSERT_EQ(maximal[slot].triangles.size(), 3u * 65535) << slot;
    }
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        FreeMeshSlot(meshTable[slot]);
        loaded[slot] = false;
        InstallMesh(slot, maximal[slot]);
    }
    const std::vector<float> phases = Phases();
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        for (std::size_t k = 0; k < phases.size(); k += 7) {
            ASSERT_TRUE(SamePose(GetParam(), slot, phases[k])) << "slot " << slot;
        }
    }
}

// Every pair of special coordinates, x by x, so that runs of vertices outside the arms
// hold each special x too.
OwnMesh SpecialPairs() {
    const std::vector<float> special = SpecialCoordinates();
    OwnMesh mesh;
    for (float x : special) {
        for (float y : special) {
            mesh.vertices.push_back({x, y, 0.5f, 0.0f, 1.0f, 0.0f, 0.25f, 0.75f});
            mesh.rest.insert(mesh.rest.end(), {x, y, 0.5f});
        }
    }
    return mesh;
}

TEST_P(ArmSwingPathTest, RandomAndExtremeRestPositions) {
    // One long mesh, and every short count, so that each way a mesh can end is met.
    std::vector<OwnMesh> meshes = {SpecialPairs(), RandomMesh(20011, 3)};
    for (int count = 1; count <= 17; ++count) {
        meshes.push_back(RandomMesh(count, 100 + count));
    }
    for (OwnMesh& mesh : meshes) {
        InstallMesh(SLOT_BODY, mesh);
        for (float t : Phases()) {
            ASSERT_TRUE(SamePose(GetParam(), SLOT_BODY, t));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ArmSwingPathTest, ::testing::Values(ARM_SWING_SSE2, ARM_SWING_AVX2),
                         [](const ::testing::TestParamInfo<ArmSwingPath>& info) {
                             return std::string(info.param == ARM_SWING_SSE2 ? "Sse2" : "Avx2");
                         });

} // namespace
