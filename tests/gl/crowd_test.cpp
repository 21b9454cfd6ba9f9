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

// Column-major 4 x 4, as OpenGL keeps it.
struct Matrix {
    double m[16];
};

Matrix Identity() {
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

// The product applies b to a point first, then a, as successive OpenGL matrix calls do.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                // Row of a times column of b: in column-major order a step along a row is 4
                // elements, a step down a column is 1.
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            }
            r.m[column * 4 + row] = sum;
        }
    }
    return r;
}

Matrix Translation(double x, double y, double z) {
    Matrix r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

// Right-handed rotation about the y or the x axis, in degrees.
Matrix RotationY(double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    Matrix r = Identity();
    r.m[0] = std::cos(a);
    // This sign turns +z towards +x: at 90 degrees the point (0, 0, 1) goes to (1, 0, 0).
    r.m[8] = std::sin(a);
    r.m[2] = -std::sin(a);
    r.m[10] = std::cos(a);
    return r;
}

Matrix RotationX(double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    Matrix r = Identity();
    r.m[5] = std::cos(a);
    // At 90 degrees +y goes to +z.
    r.m[9] = -std::sin(a);
    r.m[6] = std::sin(a);
    r.m[10] = std::cos(a);
    return r;
}

Matrix RotationZ(double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    Matrix r = Identity();
    r.m[0] = std::cos(a);
    // At 90 degrees +x goes to +y, so a positive tilt moves a point above the origin to the left.
    r.m[4] = -std::sin(a);
    r.m[1] = std::sin(a);
    r.m[5] = std::cos(a);
    return r;
}

Matrix Scale(double x, double y, double z) {
    Matrix r = Identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// Figure n's placement, straight from the row's formulas.
Matrix FigureTransform(int n, float height, float stretch, float sway, float spin) {
    // Figures run from 1 to 5, so q runs from -1 to 3. Figure 5 stands at x = 0.3 * 3 + 0.2 = 1.1.
    // The sines take radians, while the resulting yaw and tilt are in degrees.
    const double q = n - 2;
    const Matrix place = Translation(0.3 * q + 0.2, height + 0.4, -6.0 - std::sin(q));
    const Matrix yaw = RotationY(30.0 * spin + 60.0 * std::sin(sway) + 30.0 * q);
    const Matrix tilt = RotationX(5.0 * std::sin(sway));
    // Read from the right: the stretch acts along the mesh's own y axis, then come tilt, yaw and
    // placement. Another order would skew the stretch or swing the figure about the scene's
    // origin.
    return Multiply(Multiply(Multiply(place, yaw), tilt), Scale(1.0, stretch, 1.0));
}

struct Point {
    double x, y, z;
};

// Takes the point's w as 1 and ignores the bottom row, which is enough because the matrices built
// here are affine.
Point Apply(const Matrix& a, Point p) {
    return {a.m[0] * p.x + a.m[4] * p.y + a.m[8] * p.z + a.m[12],
            a.m[1] * p.x + a.m[5] * p.y + a.m[9] * p.z + a.m[13],
            a.m[2] * p.x + a.m[6] * p.y + a.m[10] * p.z + a.m[14]};
}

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
        // Starting in the wrong matrix mode shows that DrawCrowd selects the model-view matrix
        // itself.
        glMatrixMode(GL_PROJECTION);
        std::int32_t trianglesDrawn = 0;
        DrawCrowd(stepTaken, sway, spin, 0.6f, trianglesDrawn);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        // A depth of 1 means that whatever was pushed during the draw has been popped.
        EXPECT_EQ(depth, 1);

        GLfloat actual[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, actual);
        // The height is read after the draw, so when a step was taken the figure must have been
        // placed with the stepped height. The matrix holds no head tilt, although the face is
        // drawn with one.
        const Matrix expected =
            FigureTransform(5, crowdState.figureHeight[5], crowdState.figureStretch[5], sway, spin);
        for (int i = 0; i < 16; ++i) {
            // DrawCrowd's matrix is in floats and the expected one in doubles, so the two agree
            // only to rounding.
            EXPECT_NEAR(actual[i], expected.m[i], 2e-6) << "element " << i;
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
        // A fresh copy for each slot, because the arm swing writes into the vertices of the mesh
        // it is given.
        TestMesh mesh = dot;
        Install(slot, mesh);
        // Without clearing, dots from the slot before could light the places that must now be
        // dark.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::int32_t trianglesDrawn = 0;
        DrawCrowd(false, sway, spin, 0.0f, trianglesDrawn);
        glFinish();
        for (int n = 1; n <= 5; ++n) {
            const double q = n - 2;
            const Matrix figure = FigureTransform(n, crowdState.figureHeight[n],
                                                  crowdState.figureStretch[n], sway, spin);
            // The tilt is in degrees, about z in the mesh's own space, hence to the right of the
            // figure's matrix. With sway 0.6, figure 3 has q = 1 and tilts by 10 * sin(1.9), about
            // 9.5 degrees.
            const double tilt = slot == SLOT_BODY ? 0.0 : 10.0 * std::sin(1.5 * sway + q);
            const Point expected = Apply(Multiply(figure, RotationZ(tilt)), marker);
            const Point untilted = Apply(figure, marker);
            const Point tilted =
                Apply(Multiply(figure, RotationZ(10.0 * std::sin(1.5 * sway + q))), marker);
            EXPECT_TRUE(IsLit(expected.x, expected.y)) << "figure " << n;
            // Where the marker would be with the opposite choice, when that is far
            // enough away to tell apart.
            const Point other = slot == SLOT_BODY ? tilted : untilted;
            // Six pixels is about a dot's width, so nearer than that the dot itself could light
            // the other place. Figures 2, 3 and 5 are far enough apart, about 18, 25 and 9 pixels.
            // Figures 1 and 4 tilt too little to tell.
            if (std::hypot(other.x - expected.x, other.y - expected.y) * PIXELS_PER_UNIT > 6.0) {
                ++discriminating;
                EXPECT_FALSE(IsLit(other.x, other.y)) << "figure " << n;
            }
        }
    }
    // Guards against the dark checks being skipped unnoticed, for instance after a change of sway
    // or spin.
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
        // The expected poses come from the swing itself, run on a dot at rest. The sum is formed
        // in double and rounded to float once. The face slot serves only as a workplace here and
        // is cleared before the draw.
        SwingArms(static_cast<float>(2.0 * n + static_cast<double>(armPhase)), SLOT_FACE);
        posed[n] = {(copy.vertices[0].x + copy.vertices[1].x + copy.vertices[2].x) / 3.0,
                    (copy.vertices[0].y + copy.vertices[1].y + copy.vertices[2].y) / 3.0, 0.0};
    }
    std::memset(meshTable, 0, sizeof(meshTable));
    TestMesh mesh = dot;
    // The dot goes in the body slot because the body has no head tilt, so the figure's matrix
    // alone places it.
    Install(SLOT_BODY, mesh);

    ProjectTheBox();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::int32_t trianglesDrawn = 0;
    DrawCrowd(false, sway, spin, armPhase, trianglesDrawn);
    glFinish();
    for (int n = 1; n <= 5; ++n) {
        const Matrix figure =
            FigureTransform(n, crowdState.figureHeight[n], crowdState.figureStretch[n], sway, spin);
        const Point expected = Apply(figure, posed[n]);
        EXPECT_TRUE(IsLit(expected.x, expected.y)) << "figure " << n;
        // Not in the pose of the last figure, nor at rest.
        for (const Point& wrong : {posed[5], Point{0.25, 0.1 - 0.002, 0.0}}) {
            // The last figure's pose would appear if the five figures were drawn from vertices
            // swung only once, and the rest pose if the swing came too late. The rest point is the
            // dot's mean, hence the 0.002. For figure 5 the first of these is its own pose, at
            // distance 0, and is skipped below.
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
