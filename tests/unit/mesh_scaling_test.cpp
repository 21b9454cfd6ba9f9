// Unit tests of ScaleMeshes: the rounding of each coordinate, the rest positions, the stop at an
// empty slot.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "formats/bit_cast.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"

namespace {

struct Point {
    float x, y, z;
};

// Storage for one test mesh; the table only points into it.
struct TestMesh {
    std::vector<MeshVertex> vertices;
    std::vector<float> rest;
};

class MeshScalingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(meshTable, 0, sizeof(meshTable));
    }
    void TearDown() override {
        std::memset(meshTable, 0, sizeof(meshTable));
    }

    // Fills a slot the way the reader leaves it: positions copied into the rest array,
    // normals and texture coordinates set to values that the scaling must not touch.
    void Fill(int slot, const std::vector<Point>& points) {
        TestMesh& mesh = meshes[slot];
        mesh.vertices.clear();
        mesh.rest.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float k = static_cast<float>(i);
            mesh.vertices.push_back({points[i].x, points[i].y, points[i].z, 0.1f + k, -0.7f, 0.3f,
                                     0.25f * k, 1.0f - 0.125f * k});
            mesh.rest.insert(mesh.rest.end(), {points[i].x, points[i].y, points[i].z});
        }
        meshTable[slot].vertexCount = static_cast<std::uint16_t>(points.size());
        meshTable[slot].vertices = mesh.vertices.data();
        meshTable[slot].restPositions = mesh.rest.data();
    }

    TestMesh meshes[4];
};

std::uint32_t Bits(float value) {
    return BitCast<std::uint32_t>(value);
}

TEST_F(MeshScalingTest, ScalesEachCoordinateWithItsOwnRounding) {
    // Expected bits worked out separately. The rows from the fourth on depend on
    // y - 1.2 being rounded to float before the product; the last one also on the
    // scale being the float nearest 0.3 (the double 0.3 gives ...3e, ...17, ...91).
    struct Case {
        Point file;
        std::uint32_t x, y, z;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, -2.0f}, 0x3e99999a, 0xbeb851ec, 0xbf19999a},
        {{0.5f, 2.0f, 0.25f}, 0x3e19999a, 0x3e75c290, 0x3d99999a},
        {{0.0f, 1.2f, 0.0f}, 0x00000000, 0x3275c290, 0x00000000},
        {{0.0f, BitCast<float>(0xbf98ceeau), 0.0f}, 0x00000000, 0xbf37d850, 0x00000000},
        {{0.0f, BitCast<float>(0x40456a20u), 0.0f}, 0x00000000, 0x3f10bcca, 0x00000000},
        {{0.0f, BitCast<float>(0x3ff46c64u), 0.0f}, 0x00000000, 0x3e59f9e7, 0x00000000},
        {{BitCast<float>(0x3e3529b4u), BitCast<float>(0x3fc05e69u), BitCast<float>(0xbf052a79u)},
         0x3d59653f,
         0x3dba1718,
         0xbe1fcc92},
    };
    std::vector<Point> points;
    for (const Case& c : cases) {
        points.push_back(c.file);
    }
    Fill(SLOT_BODY, points);
    ScaleMeshes();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const MeshVertex& v = meshTable[SLOT_BODY].vertices[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Bits(v.x), cases[i].x);
        EXPECT_EQ(Bits(v.y), cases[i].y);
        EXPECT_EQ(Bits(v.z), cases[i].z);
    }
    // The worked examples, as plain numbers.
    const MeshVertex& first = meshTable[SLOT_BODY].vertices[0];
    EXPECT_NEAR(first.x, 0.3, 1e-7);
    EXPECT_NEAR(first.y, -0.36, 1e-7);
    EXPECT_NEAR(first.z, -0.6, 1e-7);
    EXPECT_NEAR(meshTable[SLOT_BODY].vertices[2].y, 0.0, 1e-7);
}

TEST_F(MeshScalingTest, RestPositionsEqualTheScaledVerticesAndNothingElseChanges) {
    // These slots have vertices but no triangles, and take part all the same.
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        Fill(slot, {{0.1f * slot, 1.7f, -0.4f}, {-0.8f, 1.0f, 0.2f * slot}, {0.0f, -3.5f, 9.0f}});
    }
    std::vector<MeshVertex> before[4];
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        before[slot] = meshes[slot].vertices;
    }
    ScaleMeshes();
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        const MeshSlot& mesh = meshTable[slot];
        ASSERT_EQ(mesh.vertexCount, 3);
        for (int i = 0; i < mesh.vertexCount; ++i) {
            const MeshVertex& v = mesh.vertices[i];
            const MeshVertex& old = before[slot][i];
            SCOPED_TRACE(slot * 10 + i);
            EXPECT_NE(Bits(v.y), Bits(old.y));
            EXPECT_EQ(Bits(mesh.restPositions[3 * i + 0]), Bits(v.x));
            EXPECT_EQ(Bits(mesh.restPositions[3 * i + 1]), Bits(v.y));
            EXPECT_EQ(Bits(mesh.restPositions[3 * i + 2]), Bits(v.z));
            EXPECT_EQ(Bits(v.nx), Bits(old.nx));
            EXPECT_EQ(Bits(v.ny), Bits(old.ny));
            EXPECT_EQ(Bits(v.nz), Bits(old.nz));
            EXPECT_EQ(Bits(v.u), Bits(old.u));
            EXPECT_EQ(Bits(v.v), Bits(old.v));
        }
    }
}

TEST_F(MeshScalingTest, AnEmptySlotEndsThePass) {
    // Which slot is empty, and how; the flags say which slots end up scaled.
    struct Case {
        const char* name;
        int emptySlot;
        bool keepVertexCount; // empty by a null vertex array rather than a zero count
        bool scaled[4];
    };
    const Case cases[] = {
        {"body count 0", SLOT_BODY, false, {false, false, false, false}},
        {"hair count 0", SLOT_HAIR, false, {false, true, false, false}},
        {"face count 0", SLOT_FACE, false, {false, true, true, false}},
        {"hair without vertices", SLOT_HAIR, true, {false, true, false, false}},
        {"body without vertices", SLOT_BODY, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            Fill(slot, {{1.0f, 0.0f, -2.0f}});
        }
        if (c.keepVertexCount) {
            meshTable[c.emptySlot].vertices = nullptr;
            meshTable[c.emptySlot].restPositions = nullptr;
        } else {
            meshTable[c.emptySlot].vertexCount = 0;
        }
        ScaleMeshes();
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            const MeshVertex& v = meshes[slot].vertices[0];
            SCOPED_TRACE(slot);
            EXPECT_EQ(Bits(v.x), c.scaled[slot] ? 0x3e99999au : Bits(1.0f));
            EXPECT_EQ(Bits(meshes[slot].rest[0]), c.scaled[slot] ? 0x3e99999au : Bits(1.0f));
        }
    }
}

TEST_F(MeshScalingTest, VerticesWithoutRestPositionsAreScaledWithoutWritingThroughNull) {
    // The reader never makes such a slot, but the table can hold one.
    Fill(SLOT_BODY, {{1.0f, 0.0f, -2.0f}});
    Fill(SLOT_HAIR, {{1.0f, 0.0f, -2.0f}});
    Fill(SLOT_FACE, {{1.0f, 0.0f, -2.0f}});
    meshTable[SLOT_HAIR].restPositions = nullptr;
    ScaleMeshes();
    EXPECT_EQ(Bits(meshTable[SLOT_HAIR].vertices[0].x), 0x3e99999au);
    EXPECT_EQ(Bits(meshes[SLOT_HAIR].rest[0]), Bits(1.0f));
    EXPECT_EQ(Bits(meshTable[SLOT_FACE].vertices[0].x), 0x3e99999au);
}

} // namespace
