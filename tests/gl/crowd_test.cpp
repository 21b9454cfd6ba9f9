// DrawCrowd on a real Mesa context: the last figure's transform and the state it leaves,
// the triangles it counts and submits, the bounce, the head tilt and each figure's arm pose.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/crowd.h"
#include "mesh/arm_swing.h"
#include "mesh/mesh_table.h"
#include "platform/window.h"
#include "texture/texture_loading.h"

namespace {

// A small mesh of our own: a fan of triangles with points inside and outside the
// arm regions, so that the swing has something to move.
struct TestMesh {
    std::vector<MeshVertex> vertices;
    // Three floats a vertex, in the order of vertices: vertex i rests at elements 3i to 3i + 2.
    std::vector<float> rest;
    std::vector<std::uint16_t> triangles;
};

// Spreads triangleCount + 2 points over x from -0.3 to just short of 0.3, with y cycling through
// offset, offset + 0.05 and offset + 0.1. Vertices start equal to the rest positions. Twelve
// triangles give 14 vertices, the last at x = -0.3 + 0.6 * 13 / 14, about 0.257.
TestMesh MakeMesh(int triangleCount, float offset) {
    TestMesh mesh;
    const int vertexCount = triangleCount + 2;
    for (int i = 0; i < vertexCount; ++i) {
        const float x = -0.3f + 0.6f * static_cast<float>(i) / static_cast<float>(vertexCount);
        const float y = offset + 0.05f * static_cast<float>(i % 3);
        mesh.vertices.push_back({x, y, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f});
        mesh.rest.insert(mesh.rest.end(), {x, y, 0.0f});
    }
    for (int t = 0; t < triangleCount; ++t) {
        // The triangles share vertex 0: t = 0 gives 0, 1, 2, and with twelve triangles t = 11
        // gives 0, 12, 13, which is the last vertex, so no index runs past the array.
        mesh.triangles.insert(mesh.triangles.end(), {0, static_cast<std::uint16_t>(t + 1),
                                                     static_cast<std::uint16_t>(t + 2)});
    }
    return mesh;
}

// Points the slot at the mesh's own vectors without copying. The mesh must outlive the slot's use
// and its vectors must not grow meanwhile, and an arm swing on the slot writes into mesh.vertices.
// What the slot held before is overwritten, not freed.
void Install(int slot, TestMesh& mesh) {
    meshTable[slot].vertexCount = static_cast<std::uint16_t>(mesh.vertices.size());
    meshTable[slot].triangleCount = static_cast<std::uint16_t>(mesh.triangles.size() / 3);
    meshTable[slot].vertices = mesh.vertices.data();
    meshTable[slot].restPositions = mesh.rest.data();
    meshTable[slot].triangles = mesh.triangles.data();
    meshTable[slot].notDrawable = false;
}

struct Point {
    double x, y, z;
};

// Where a model-view transform puts a point, in x and y: its top two rows.
struct Placement {
    double x[4], y[4];
};

Point Apply(const Placement& a, Point p) {
    return {a.x[0] * p.x + a.x[1] * p.y + a.x[2] * p.z + a.x[3],
            a.y[0] * p.x + a.y[1] * p.y + a.y[2] * p.z + a.y[3], 0.0};
}

// Each figure's transform for the fixture's heights (1 + 0.02 n) and stretches
// (0.9 + 0.01 n), with sway 0.6 and spin -2.13, worked out by hand from the row's numbers:
// T(0.3 q + 0.2, height + 0.4, -6 - sin q) . Ry(30 spin + 60 sin sway + 30 q)
// . Rx(5 sin sway = 2.8232 deg) . S(1, stretch, 1), q = n - 2. So figure 1 stands at
// x -0.1 turned by -60.02 deg, figure 3 at x 0.5 turned by -0.02 deg. Indexed by n.
constexpr Placement FIGURES[6] = {
    {},
    {{0.4996757, -0.03882496, -0.8651612, -0.1}, {0, 0.9088955, -0.04925441, 1.42}},
    {{0.8658381, -0.02267172, -0.4997169, 0.2}, {0, 0.9188834, -0.04925441, 1.44}},
    {{0.9999999, -1.715004e-05, -0.0003739466, 0.5}, {0, 0.9288712, -0.04925441, 1.46}},
    {{0.8662125, 0.02313456, 0.4990693, 0.8}, {0, 0.9388591, -0.04925441, 1.48}},
    {{0.5003242, 0.04051403, 0.8647872, 1.1}, {0, 0.948847, -0.04925441, 1.5}},
};
// The same followed by the head tilt Rz(10 sin(1.5 sway + q)): -0.998, 7.833, 9.463,
// 2.392 and -6.878 degrees for figures 1 to 5.
constexpr Placement HEADS[6] = {
    {},
    {{0.5002763, -0.03011305, -0.8651612, -0.1}, {-0.01583599, 0.9087575, -0.04925441, 1.42}},
    {{0.8546689, -0.140466, -0.4997169, 0.2}, {0.1252354, 0.9103091, -0.04925441, 1.44}},
    {{0.9863891, -0.1644276, -0.0003739466, 0.5}, {0.1527163, 0.9162311, -0.04925441, 1.46}},
    {{0.8664232, -0.01304543, 0.4990693, 0.8}, {0.03919244, 0.9380407, -0.04925441, 1.48}},
    {{0.4918724, 0.1001362, 0.8647872, 1.1}, {-0.1136242, 0.9420191, -0.04925441, 1.5}},
};

// A parallel projection of the box x -1..3, y -0.5..2.5 onto the 1024 x 768 frame:
// 256 pixels per scene unit both ways.
constexpr double BOX_LEFT = -1.0, BOX_BOTTOM = -0.5, PIXELS_PER_UNIT = 256.0;

// Reads back the one pixel that covers a scene point. OpenGL counts rows from the bottom, so y
// needs no flip: (0.5, 1.0) is column 384, row 384.
bool IsLit(double sceneX, double sceneY) {
    const int column = static_cast<int>(std::floor((sceneX - BOX_LEFT) * PIXELS_PER_UNIT));
    const int row = static_cast<int>(std::floor((sceneY - BOX_BOTTOM) * PIXELS_PER_UNIT));
    // A point outside the frame counts as unlit, so an expectation that a point is dark also
    // passes there.
    if (column < 0 || column >= 1024 || row < 0 || row >= 768) {
        return false;
    }
    GLubyte pixel[4] = {};
    glReadPixels(column, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] > 128;
}

// A small triangle around a marker point.
TestMesh MakeDot(float x, float y) {
    // The corners span 0.024 units each way, about 6 pixels in the box projection, and enclose the
    // marker. Their mean lies 0.002 below it, since (-0.01 - 0.01 + 0.014) / 3 = -0.002.
    TestMesh dot;
    for (const auto& corner : {std::pair{-0.012f, -0.01f}, {0.012f, -0.01f}, {0.0f, 0.014f}}) {
        const float cornerX = x + corner.first;
        const float cornerY = y + corner.second;
        dot.vertices.push_back({cornerX, cornerY, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f});
        dot.rest.insert(dot.rest.end(), {cornerX, cornerY, 0.0f});
    }
    dot.triangles = {0, 1, 2};
    return dot;
}

// White on black, untextured, through the parallel projection of the box.
void ProjectTheBox() {
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The depth range of -20 to 20 holds the figures, which stand at z between about -6.9 and
    // -5.2.
    glOrtho(BOX_LEFT, BOX_LEFT + 1024.0 / PIXELS_PER_UNIT, BOX_BOTTOM,
            BOX_BOTTOM + 768.0 / PIXELS_PER_UNIT, -20.0, 20.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

class CrowdDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window comes first because the GL calls below need its context.
        OpenWindow();
        std::memset(meshTable, 0, sizeof(meshTable));
        body = MakeMesh(12, -0.1f);
        hair = MakeMesh(5, 0.2f);
        face = MakeMesh(3, 0.1f);
        Install(SLOT_BODY, body);
        Install(SLOT_HAIR, hair);
        Install(SLOT_FACE, face);
        // Texture names are indexed by mesh slot, and entry 0 stays unused. The textures get no
        // image, so OpenGL treats them as incomplete and draws as if texturing were off.
        glGenTextures(3, &textureIds[1]);
        for (int i = 0; i < 101; ++i) {
            // Each entry gets its own values, so that reading the wrong figure's entry shows up.
            // Figure 5 has stretch 0.95 and height 1.1.
            crowdState.figureStretch[i] = 0.9f + 0.01f * static_cast<float>(i);
            crowdState.figureHeight[i] = 1.0f + 0.02f * static_cast<float>(i);
            crowdState.figureVelocity[i] = 0.01f + 0.0001f * static_cast<float>(i);
        }
        glGenQueries(1, &query);
    }
    void TearDown() override {
        glDeleteQueries(1, &query);
        glDeleteTextures(3, &textureIds[1]);
        std::memset(textureIds, 0, sizeof(textureIds));
        // The slots point into the fixture's meshes or into a test's local ones, so the pointers
        // are dropped here and nothing is freed.
        std::memset(meshTable, 0, sizeof(meshTable));
    }

    // Draws the crowd and returns how many triangles OpenGL was actually given.
    GLuint DrawAndCountPrimitives(bool stepTaken, std::int32_t& trianglesDrawn) {
        // The query counts triangles before clipping, so figures outside the view are counted too.
        // That makes it an independent measure to hold against the count DrawCrowd itself adds to
        // trianglesDrawn.
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        DrawCrowd(stepTaken, 0.35f, 1.2f, 0.6f, trianglesDrawn);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint primitives = 0;
        // Asking for the result waits until the GPU has it, so no separate finish is needed.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
        return primitives;
    }

    TestMesh body, hair, face;
    GLuint query = 0;
};

TEST_F(CrowdDrawTest, LeavesTheLastFigureTransformInTheModelViewMatrix) {
    for (bool stepTaken : {false, true}) {
        SCOPED_TRACE(stepTaken);
        const float sway = 0.35f, spin = 1.2f;
        glMatrixMode(GL_PROJECTION);
        std::int32_t trianglesDrawn = 0;
        DrawCrowd(stepTaken, sway, spin, 0.6f, trianglesDrawn);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);

        // Figure 5 (q = 3, height 1.1, stretch 0.95), worked out by hand:
        // T(1.1, 1.5, -6 - sin 3) . Ry(30 . 1.2 + 60 sin 0.35 + 90 = 146.574 deg)
        // . Rx(5 sin 0.35 = 1.7145 deg) . S(1, 0.95, 1), column by column. With a step the
        // bounce first lifts it by its velocity, 0.0105 - 0.0006: to 1.1099.
        double expected[16] = {-0.834596712,  0,
                               -0.550861442,  0,
                               0.0156571692,  0.94957471,
                               -0.0237217946, 0,
                               0.550614835,   -0.0299190132,
                               -0.834223085,  0,
                               1.1,           1.5,
                               -6.14112001,   1};
        if (stepTaken) {
            expected[13] = 1.5099;
        }
        GLfloat actual[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, actual);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(actual[i], expected[i], 2e-6) << "element " << i;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CrowdDrawTest, LeavesTheArraysEnabledAndTheFaceBound) {
    std::int32_t trianglesDrawn = 0;
    DrawCrowd(false, 0.0f, 0.0f, 0.0f, trianglesDrawn);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), textureIds[SLOT_FACE]);

    // The pointers are compared with addresses in the vertex vector itself, which shows that the
    // arrays are read in place from the slot.
    void* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<void*>(face.vertices.data()));
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<void*>(&face.vertices[0].u));
    GLint stride = 0, size = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    // 32 bytes is eight floats, the whole of one interleaved vertex.
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(size, 3);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &stride);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(size, 2);
}

TEST_F(CrowdDrawTest, CountsAndSubmitsFiveTimesTheTrianglesOfEachDrawnSlot) {
    // Body 12, hair 5, face 3 triangles.
    struct Case {
        const char* name;
        int emptySlot;      // 0: none
        int undrawableSlot; // 0: none
        std::int32_t added;
    };
    const Case cases[] = {
        {"all three", 0, 0, 5 * (12 + 5 + 3)},
        {"no face", SLOT_FACE, 0, 5 * (12 + 5)},
        {"no hair", SLOT_HAIR, 0, 5 * (12 + 3)},
        {"no body", SLOT_BODY, 0, 5 * (5 + 3)},
        {"face marked not drawable", 0, SLOT_FACE, 5 * (12 + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slots are refilled for each case, because the case before may have emptied one or
        // marked it not drawable.
        Install(SLOT_BODY, body);
        Install(SLOT_HAIR, hair);
        Install(SLOT_FACE, face);
        if (c.emptySlot != 0) {
            meshTable[c.emptySlot] = MeshSlot{};
        }
        if (c.undrawableSlot != 0) {
            // An index past the vertices, as the reader would have flagged it.
            meshTable[c.undrawableSlot].triangles[1] = 60000;
            // The flag is what must keep the slot from being drawn: the counts are left as they
            // were, and index 60000 lies far past the face's 5 vertices.
            meshTable[c.undrawableSlot].notDrawable = true;
        }
        std::int32_t trianglesDrawn = 17; // DrawCrowd adds; the frame loop zeroes
        const GLuint primitives = DrawAndCountPrimitives(false, trianglesDrawn);
        EXPECT_EQ(trianglesDrawn, 17 + c.added);
        EXPECT_EQ(static_cast<std::int32_t>(primitives), c.added);
        if (c.undrawableSlot != 0) {
            // The index lives in the fixture's mesh, which Install does not rebuild. In MakeMesh's
            // first triangle, 0, 1, 2, its value was 1.
            meshTable[c.undrawableSlot].triangles[1] = 1;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CrowdDrawTest, AnEmptyTableDrawsNothing) {
    std::memset(meshTable, 0, sizeof(meshTable));
    std::int32_t trianglesDrawn = 0;
    EXPECT_EQ(DrawAndCountPrimitives(true, trianglesDrawn), 0u);
    EXPECT_EQ(trianglesDrawn, 0);
    // The empty face slot is still bound, as every slot is.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), textureIds[SLOT_FACE]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CrowdDrawTest, TheBounceAdvancesEntriesOneToFiveOnlyWhenAStepWasTaken) {
    const CrowdState before = crowdState;
    std::int32_t trianglesDrawn = 0;
    DrawCrowd(false, 0.35f, 1.2f, 0.6f, trianglesDrawn);
    // Without a step the whole state must stay the same byte for byte.
    EXPECT_EQ(std::memcmp(&before, &crowdState, sizeof(CrowdState)), 0);

    DrawCrowd(true, 0.35f, 1.2f, 0.6f, trianglesDrawn);
    for (int i = 0; i < 101; ++i) {
        float height = before.figureHeight[i];
        float velocity = before.figureVelocity[i];
        if (i >= 1 && i <= 5) {
            // Steps a copy of the old values once, so a figure stepped twice, or by another rule,
            // would differ. Entries 0 and 6 to 100 are expected unchanged.
            StepBounce(height, velocity);
        }
        // Exact equality is right here, as the same function works on the same floats.
        EXPECT_EQ(crowdState.figureHeight[i], height) << i;
        EXPECT_EQ(crowdState.figureVelocity[i], velocity) << i;
        EXPECT_EQ(crowdState.figureStretch[i], before.figureStretch[i]) << i;
    }
}

TEST_F(CrowdDrawTest, HairAndFaceTiltAboutTheMeshOriginAndTheBodyDoesNot) {
    // One small triangle per slot around a marker point; each figure's marker must
    // land where the composed formulas put it. The marker lies near the centre line,
    // where the arm swing leaves the body alone.
    const Point marker = {0.02, 0.6, 0.0};
    // The spin turns the yaws to -60 .. 60 degrees, so that no marker is seen edge-on.
    const float sway = 0.6f, spin = -2.13f;
    const TestMesh dot = MakeDot(static_cast<float>(marker.x), static_cast<float>(marker.y));
    ProjectTheBox();
    int discriminating = 0;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        SCOPED_TRACE(slot);
        std::memset(meshTable, 0, sizeof(meshTable));
        TestMesh mesh = dot;
        Install(slot, mesh);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::int32_t trianglesDrawn = 0;
        DrawCrowd(false, sway, spin, 0.0f, trianglesDrawn);
        glFinish();
        for (int n = 1; n <= 5; ++n) {
            const Point untilted = Apply(FIGURES[n], marker);
            const Point tilted = Apply(HEADS[n], marker);
            const Point expected = slot == SLOT_BODY ? untilted : tilted;
            EXPECT_TRUE(IsLit(expected.x, expected.y)) << "figure " << n;
            // Where the marker would be with the opposite choice, when that is far
            // enough away to tell apart.
            const Point other = slot == SLOT_BODY ? tilted : untilted;
            if (std::hypot(other.x - expected.x, other.y - expected.y) * PIXELS_PER_UNIT > 6.0) {
                ++discriminating;
                EXPECT_FALSE(IsLit(other.x, other.y)) << "figure " << n;
            }
        }
    }
    EXPECT_GE(discriminating, 9); // at least three figures per slot
}

TEST_F(CrowdDrawTest, EachFigureIsDrawnInItsOwnArmPose) {
    // A marker on the right arm; figure n swings with phase 2n + armPhase.
    const float armPhase = 0.3f, sway = 0.6f, spin = -2.13f;
    const TestMesh dot = MakeDot(0.25f, 0.1f);
    std::memset(meshTable, 0, sizeof(meshTable));
    Point posed[6];
    for (int n = 1; n <= 5; ++n) {
        TestMesh copy = dot;
        Install(SLOT_FACE, copy);
        SwingArms(static_cast<float>(2.0 * n + static_cast<double>(armPhase)), SLOT_FACE);
        posed[n] = {(copy.vertices[0].x + copy.vertices[1].x + copy.vertices[2].x) / 3.0,
                    (copy.vertices[0].y + copy.vertices[1].y + copy.vertices[2].y) / 3.0, 0.0};
    }
    std::memset(meshTable, 0, sizeof(meshTable));
    TestMesh mesh = dot;
    Install(SLOT_BODY, mesh);

    ProjectTheBox();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::int32_t trianglesDrawn = 0;
    DrawCrowd(false, sway, spin, armPhase, trianglesDrawn);
    glFinish();
    for (int n = 1; n <= 5; ++n) {
        const Placement& figure = FIGURES[n];
        const Point expected = Apply(figure, posed[n]);
        EXPECT_TRUE(IsLit(expected.x, expected.y)) << "figure " << n;
        // Not in the pose of the last figure, nor at rest.
        for (const Point& wrong : {posed[5], Point{0.25, 0.1 - 0.002, 0.0}}) {
            const Point elsewhere = Apply(figure, wrong);
            if (std::hypot(elsewhere.x - expected.x, elsewhere.y - expected.y) * PIXELS_PER_UNIT >
                6.0) {
                EXPECT_FALSE(IsLit(elsewhere.x, elsewhere.y)) << "figure " << n;
            }
        }
    }
}

TEST_F(CrowdDrawTest, TheBodyIsLeftInTheLastFigurePose) {
    const float armPhase = 0.6f;
    std::int32_t trianglesDrawn = 0;
    DrawCrowd(false, 0.0f, 0.0f, armPhase, trianglesDrawn);
    // A copy is needed, because the next swing overwrites the same vertices.
    const std::vector<MeshVertex> afterDraw = body.vertices;
    // Figure 5 swings with 2 * 5 as a float plus the shared phase, rounded once.
    SwingArms(static_cast<float>(10.0 + static_cast<double>(armPhase)), SLOT_BODY);
    // Swinging again by the same phase must change nothing, which holds only if the swing starts
    // from the rest positions rather than from the current vertices.
    EXPECT_EQ(
        std::memcmp(afterDraw.data(), body.vertices.data(), afterDraw.size() * sizeof(MeshVertex)),
        0);
    // Shows that the comparison above is not met merely by vertices that never left their rest
    // positions.
    bool moved = false;
    for (std::size_t i = 0; i < afterDraw.size(); ++i) {
        moved = moved || afterDraw[i].y != body.rest[3 * i + 1];
    }
    EXPECT_TRUE(moved);
    // The rest positions must survive the swings. The arguments have to match those SetUp gives
    // the body, and the temporary mesh lives until the comparison is done.
    EXPECT_EQ(std::memcmp(body.rest.data(), MakeMesh(12, -0.1f).rest.data(),
                          body.rest.size() * sizeof(float)),
              0);
}

} // namespace
