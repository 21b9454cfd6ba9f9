// Our default figure as the build writes it beside the program: meshes the reader takes
// without a warning, closed and outward-facing parts, arms that are the only thing the arm
// swing moves, feet on the ground, pictures of the declared sizes, and a generator that
// writes the same bytes every run. Also the PNG files of the tools.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "formats/image.h"
#include "mesh/arm_swing.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"
#include "tests/support/files.h"
#include "tools/common/png_io.h"

namespace {

// Tests the built meshes and pictures, the program that generates them, and the PNG reader and
// writer. The mesh tests share a fixture that loads the three files into the global mesh table and
// frees them afterwards; they combine those slots with the part ranges read separately from the
// header of the same file. Vertices are in file units until a test calls ScaleMeshes, which
// changes the slots in place, so checks in file units have to come first. The order of names here
// matches the slots from SLOT_BODY to SLOT_FACE, which is why a slot's file is at index slot - 1.
const char* const MeshFiles[] = {"pop_body.x", "pop_hair.x", "pop_face.x"};
// Same order and length as MeshFiles, and parallel to the declared sizes in the picture test.
const char* const PictureFiles[] = {"pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"};

std::string BinPath(const std::string& name) {
    return std::string(SCENE_BIN_DIR) + "/" + name;
}

void EmptySlot(int slot) {
    FreeMeshSlot(meshTable[slot]);
}

// The three files in their slots, as start-up loads them.
class DefaultFigure : public ::testing::Test {
  protected:
    void SetUp() override {
        // The table is global, so each slot is emptied before loading in case something is still
        // in it. Loading anew for each test also undoes the scaling or swinging done by the one
        // before.
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            EmptySlot(slot);
            reports[slot] = MeshReport{};
            LoadMeshFromPath(BinPath(MeshFiles[slot - 1]), slot, &reports[slot]);
        }
    }
    void TearDown() override {
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
            EmptySlot(slot);
        }
    }
    // Indexed by slot number, so entry 0 stays unused.
    MeshReport reports[4];
};

// A part as the file's header lines list it.
struct Part {
    // Both ranges are half-open, from first up to but not including first + count. Triangles are
    // counted whole, so the corners of triangle t are at 3 * t to 3 * t + 2 in the index array.
    std::string name;
    int firstVertex, vertexCount, firstTriangle, triangleCount;
    bool closed;
};

// Collects the part lines in file order and stops at the line that is exactly "#vert", where the
// header ends. A line counts only if its first word is "part" and all six fields after it can be
// read; otherwise it is skipped. A missing file gives an empty list, which callers have to rule
// out.
std::vector<Part> ReadParts(const std::string& path) {
    std::ifstream in(path);
    std::vector<Part> parts;
    std::string line;
    while (std::getline(in, line) && line != "#vert") {
        std::istringstream fields(line);
        std::string word, closedWord;
        Part part{};
        if (fields >> word && word == "part" &&
            fields >> part.name >> part.firstVertex >> part.vertexCount >> part.firstTriangle >>
                part.triangleCount >> closedWord) {
            // Any last word other than "closed" makes the part open.
            part.closed = closedWord == "closed";
            parts.push_back(part);
        }
    }
    return parts;
}

// rfind with start position 0 can match only at the beginning, so this tests for a prefix: "arm_x"
// matches but "forearm_x" does not.
bool IsArmPart(const std::string& name) {
    return name.rfind("arm_", 0) == 0 || name.rfind("hand_", 0) == 0 ||
           name.rfind("thumb_", 0) == 0;
}

// Doubles keep rounding small in the cross products and volume sums taken from the float vertices.
struct Point {
    double x, y, z;
};

Point PositionOf(const MeshSlot& mesh, int i) {
    return {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
}

Point Minus(Point a, Point b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Right-handed: x cross y gives z. The sign of the volume in the winding test depends on this
// order.
Point CrossOf(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double DotOf(Point a, Point b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

using PositionKey = std::tuple<float, float, float>;

// Keys compare coordinates exactly, without a tolerance, so two vertices doubled along a seam
// match only if their floats are equal.
PositionKey KeyOf(const MeshSlot& mesh, int i) {
    return {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
}

TEST_F(DefaultFigure, EveryFileReadsWithoutAWarningAndKeepsTheTableInvariants) {
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        SCOPED_TRACE(MeshFiles[slot - 1]);
        const MeshSlot& mesh = meshTable[slot];
        EXPECT_TRUE(reports[slot].opened);
        EXPECT_TRUE(reports[slot].warnings.empty()) << reports[slot].warnings.size() << " warnings";
        // An assertion that stops the test, since the checks below need a mesh that was read in
        // full.
        ASSERT_EQ(reports[slot].sections.size(), 4u);
        EXPECT_FALSE(mesh.notDrawable);
        // Smooth enough to look round, well under the 16-bit limits.
        EXPECT_GE(mesh.triangleCount, 300);
        EXPECT_LE(mesh.triangleCount, 8000);
        EXPECT_LT(mesh.vertexCount, 10000);
        ASSERT_NE(mesh.vertices, nullptr);
        std::vector<bool> used(mesh.vertexCount, false);
        for (int i = 0; i < 3 * mesh.triangleCount; ++i) {
            // Must stop the test on a bad index, because the next line writes to used at that
            // position.
            ASSERT_LT(mesh.triangles[i], mesh.vertexCount) << "index " << i;
            used[mesh.triangles[i]] = true;
        }
        for (int i = 0; i < mesh.vertexCount; ++i) {
            const MeshVertex& v = mesh.vertices[i];
            EXPECT_TRUE(used[i]) << "vertex " << i << " is in no triangle";
            // Widening one factor of each product makes the whole sum a double, so float rounding
            // does not eat into the 1e-5 tolerance.
            const double length =
                std::sqrt(double{v.nx} * v.nx + double{v.ny} * v.ny + double{v.nz} * v.nz);
            EXPECT_NEAR(length, 1.0, 1e-5) << "normal of vertex " << i;
            // Written as a condition that must hold, so a NaN coordinate fails as well.
            EXPECT_TRUE(v.u >= 0.0f && v.u <= 1.0f && v.v >= 0.0f && v.v <= 1.0f)
                << "texture coordinate of vertex " << i << ": " << v.u << ", " << v.v;
        }
        // No sliver that draws nothing.
        for (int t = 0; t < mesh.triangleCount; ++t) {
            const Point a = PositionOf(mesh, mesh.triangles[3 * t]);
            const Point b = PositionOf(mesh, mesh.triangles[3 * t + 1]);
            const Point c = PositionOf(mesh, mesh.triangles[3 * t + 2]);
            // The length of this vector is twice the triangle's area. Legs of 0.001 at a right
            // angle give 1e-6 and pass; three corners on one line give about 0 and fail.
            const Point area = CrossOf(Minus(b, a), Minus(c, a));
            EXPECT_GT(std::sqrt(DotOf(area, area)), 1e-8) << "triangle " << t;
        }
    }
}

// Edges are matched by position, so texture seams (doubled vertices) do not count as cracks.
TEST_F(DefaultFigure, PartsAreCrackFreeConsistentlyWoundAndFaceOutwards) {
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        SCOPED_TRACE(MeshFiles[slot - 1]);
        const MeshSlot& mesh = meshTable[slot];
        const std::vector<Part> parts = ReadParts(BinPath(MeshFiles[slot - 1]));
        ASSERT_FALSE(parts.empty());
        int covered = 0;
        for (const Part& part : parts) {
            SCOPED_TRACE(part.name);
            // Parts must follow each other without gap or overlap: each starts at the sum of the
            // triangle counts before it. With the total checked after the loop, every triangle
            // belongs to exactly one part.
            ASSERT_EQ(part.firstTriangle, covered);
            covered += part.triangleCount;
            // Counts each edge by direction, from one corner's position to the next. Two
            // neighbours wound the same way run along their shared edge in opposite directions.
            std::map<std::pair<PositionKey, PositionKey>, int> directed;
            double volume = 0.0;
            for (int t = part.firstTriangle; t < part.firstTriangle + part.triangleCount; ++t) {
                for (int corner = 0; corner < 3; ++corner) {
                    const int from = mesh.triangles[3 * t + corner];
                    const int to = mesh.triangles[3 * t + (corner + 1) % 3];
                    // Checking only from is enough, because each corner of the triangle takes its
                    // turn as from.
                    ASSERT_GE(from, part.firstVertex);
                    ASSERT_LT(from, part.firstVertex + part.vertexCount);
                    ++directed[{KeyOf(mesh, from), KeyOf(mesh, to)}];
                }
                const Point a = PositionOf(mesh, mesh.triangles[3 * t]);
                const Point b = PositionOf(mesh, mesh.triangles[3 * t + 1]);
                const Point c = PositionOf(mesh, mesh.triangles[3 * t + 2]);
                // Signed volume of the tetrahedron between the origin and the triangle. Corners
                // (1,0,0), (0,1,0), (0,0,1) give +1/6, and swapping two of them gives -1/6. Over a
                // closed part the sum is the enclosed volume, positive when the triangles are
                // counter-clockwise seen from outside.
                volume += DotOf(a, CrossOf(b, c)) / 6.0;
            }
            int unmatched = 0;
            for (const auto& [edge, count] : directed) {
                EXPECT_EQ(count, 1) << "an edge runs the same way in two triangles";
                // An edge without its reverse has a triangle on one side only: a crack in a closed
                // part, the rim of an open one.
                if (directed.count({edge.second, edge.first}) == 0) {
                    ++unmatched;
                }
            }
            // The volume is judged for closed parts only, since the sum for an open surface
            // depends on where the origin lies.
            if (part.closed) {
                EXPECT_EQ(unmatched, 0) << "edges without a neighbour: a crack";
                EXPECT_GT(volume, 0.0) << "closed part turned inside out";
            } else {
                EXPECT_GT(unmatched, 0) << "listed as open but has no rim";
            }
        }
        EXPECT_EQ(covered, mesh.triangleCount);
    }
}

// After ScaleMeshes, SwingArms moves a vertex exactly when it belongs to an arm, a hand or
// a thumb: the torso, legs and shoes stay put for every phase.
TEST_F(DefaultFigure, TheArmSwingMovesTheArmsAndNothingElse) {
    ScaleMeshes();
    const MeshSlot& body = meshTable[SLOT_BODY];
    const std::vector<Part> parts = ReadParts(BinPath("pop_body.x"));
    // Vertices outside every listed part stay false and so must not move either.
    std::vector<bool> isArm(body.vertexCount, false);
    int armVertices = 0;
    for (const Part& part : parts) {
        for (int i = part.firstVertex; i < part.firstVertex + part.vertexCount; ++i) {
            isArm[i] = IsArmPart(part.name);
            armVertices += isArm[i] ? 1 : 0;
        }
    }
    // Both kinds of vertex must be present, or the comparison below would prove nothing about one
    // of them.
    ASSERT_GT(armVertices, 0);
    ASSERT_LT(armVertices, body.vertexCount);
    for (float t : {0.0f, 1.5707964f, -1.5707964f, 2.0f, 10.0f}) {
        SCOPED_TRACE(t);
        SwingArms(t, SLOT_BODY);
        for (int i = 0; i < body.vertexCount; ++i) {
            // Exact comparison with the rest position, stored as three floats per vertex. Nothing
            // is reset between phases, so a vertex left displaced by an earlier phase would fail
            // here too.
            const bool moved = body.vertices[i].x != body.restPositions[3 * i] ||
                               body.vertices[i].y != body.restPositions[3 * i + 1];
            ASSERT_EQ(moved, isArm[i])
                << "vertex " << i << " at rest (" << body.restPositions[3 * i] << ", "
                << body.restPositions[3 * i + 1] << ")";
        }
    }
}

TEST_F(DefaultFigure, ProportionsInFileAndSceneUnits) {
    const MeshSlot& body = meshTable[SLOT_BODY];
    const std::vector<Part> parts = ReadParts(BinPath("pop_body.x"));
    // Arms reach out to about 0.8 between heights 0.93 and 1.25 (file units).
    float reach = 0.0f, lowest = 2.0f, highest = 0.0f;
    for (const Part& part : parts) {
        if (!IsArmPart(part.name)) {
            continue;
        }
        for (int i = part.firstVertex; i < part.firstVertex + part.vertexCount; ++i) {
            // The absolute value covers the left and right arm with one figure.
            reach = std::fmax(reach, std::fabs(body.vertices[i].x));
            lowest = std::fmin(lowest, body.vertices[i].y);
            highest = std::fmax(highest, body.vertices[i].y);
        }
    }
    EXPECT_GT(reach, 0.75f);
    EXPECT_LE(reach, 0.82f);
    EXPECT_GE(lowest, 0.93f);
    EXPECT_LE(highest, 1.25f);
    // The head (face and hair) is centred a little above 1.2, the tilt pivot.
    const MeshSlot& face = meshTable[SLOT_FACE];
    // The starting values lie outside any sensible height, so the first vertex replaces both.
    float faceLow = 10.0f, faceHigh = -10.0f;
    for (int i = 0; i < face.vertexCount; ++i) {
        faceLow = std::fmin(faceLow, face.vertices[i].y);
        faceHigh = std::fmax(faceHigh, face.vertices[i].y);
    }
    // The middle of the extent, not the mean of the vertices, so densely meshed areas do not pull
    // it. A face from 1.0 to 1.6 would give 1.3.
    const float headCentre = 0.5f * (faceLow + faceHigh);
    EXPECT_GT(headCentre, 1.2f);
    EXPECT_LT(headCentre, 1.4f);

    // The feet stand at scene height -0.36 once scaled.
    ScaleMeshes();
    // The body reference still names the same slot, whose vertices now hold scaled positions.
    float feet = 10.0f;
    for (int i = 0; i < body.vertexCount; ++i) {
        feet = std::fmin(feet, body.vertices[i].y);
    }
    EXPECT_NEAR(feet, -0.36f, 1e-6f);
}

// Ray from inside the head through p: the nearest distance at which it crosses the slot's
// triangles, or -1.
double RayHit(const MeshSlot& mesh, Point origin, Point through) {
    // Left at full length on purpose for the result: distances count in steps from origin to
    // through, so 1.0 is the point itself. A surface 0.6 away in front of a point 0.5 away gives
    // 1.2, beyond the point; one 0.4 away gives 0.8, before it.
    const Point direction = Minus(through, origin);
    double nearest = -1.0;
    for (int t = 0; t < mesh.triangleCount; ++t) {
        const Point a = PositionOf(mesh, mesh.triangles[3 * t]);
        const Point b = PositionOf(mesh, mesh.triangles[3 * t + 1]);
        const Point c = PositionOf(mesh, mesh.triangles[3 * t + 2]);
        const Point e1 = Minus(b, a), e2 = Minus(c, a);
        const Point p = CrossOf(direction, e2);
        const double det = DotOf(e1, p);
        // The determinant nears zero when the ray runs parallel to the triangle, and dividing by
        // it would give meaningless coordinates. The sign is ignored, so triangles are hit from
        // either side.
        if (std::fabs(det) < 1e-14) {
            continue;
        }
        const Point s = Minus(origin, a);
        const double u = DotOf(s, p) / det;
        const Point q = CrossOf(s, e1);
        const double v = DotOf(direction, q) / det;
        const double along = DotOf(e2, q) / det;
        // u and v are the weights of corners b and c; with u + v at most 1 the hit lies within the
        // triangle, edges included. A positive along drops hits behind the origin, and a negative
        // nearest means none has been found yet.
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0 && along > 0.0 &&
            (nearest < 0.0 || along < nearest)) {
            nearest = along;
        }
    }
    return nearest;
}

// Seen from the middle of the head, no face point (ears included) lies beyond the hair,
// and no hair point lies within the face: the two never poke through each other.
TEST_F(DefaultFigure, HairAndFaceDoNotPokeThroughEachOther) {
    // In file units, because this test never scales the meshes.
    const Point inside{0.0, 1.3, 0.0};
    const MeshSlot& hair = meshTable[SLOT_HAIR];
    const MeshSlot& face = meshTable[SLOT_FACE];
    int hairCovered = 0;
    for (int i = 0; i < face.vertexCount; ++i) {
        const double hit = RayHit(hair, inside, PositionOf(face, i));
        // Directions with no hair, such as the open front of the face, return -1 and are skipped.
        if (hit >= 0.0) {
            ++hairCovered;
            ASSERT_GT(hit, 1.0) << "face vertex " << i << " pokes through the hair";
        }
    }
    // Without at least one covered vertex the loop above would have checked nothing.
    EXPECT_GT(hairCovered, 0);
    for (int i = 0; i < hair.vertexCount; ++i) {
        const double hit = RayHit(face, inside, PositionOf(hair, i));
        if (hit >= 0.0) {
            ASSERT_GT(hit, 0.0);
            // The reverse view: the ray towards a hair vertex must pass through the face before
            // reaching it, so the crossing lies below 1.
            ASSERT_LT(hit, 1.0) << "hair vertex " << i << " lies inside the face";
        }
    }
}

// Loaded into a larger buffer, a picture covers exactly its declared size.
TEST(DefaultPictures, LoadThroughOurBmpReaderWithTheDeclaredSizes) {
    const int declared[] = {256, 128, 128};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(PictureFiles[k]);
        const std::uint32_t untouched = 0x12345678u;
        // Larger than the biggest picture, so columns and rows past the declared size show whether
        // the reader wrote too far.
        ImageBuffer* image = CreateImage(300, 300, untouched);
        ASSERT_EQ(LoadBmpImage(BinPath(PictureFiles[k]), image), 0);
        std::set<std::uint32_t> colours;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 300; ++x) {
                const std::uint32_t pixel = ReadImagePixel(image, x, y);
                const bool inside = x < declared[k] && y < declared[k];
                // Checks both directions at once: a pixel inside the declared square must have
                // changed, and one outside must still hold the fill value.
                ASSERT_EQ(pixel != untouched, inside) << "pixel " << x << ", " << y;
                if (inside) {
                    // The mask drops the top byte, so only the lower 24 bits tell colours apart.
                    colours.insert(pixel & 0xFFFFFFu);
                }
            }
        }
        // Painted, not a flat fill.
        EXPECT_GT(colours.size(), 200u);
        DestroyImage(image);
    }
}

TEST(AssetGenerator, WritesTheSameBytesOnEveryRun) {
    const std::filesystem::path generator =
        std::filesystem::path(SCENE_BIN_DIR) / ".." / "figure" / "scene_asset_generator";
    ASSERT_TRUE(std::filesystem::exists(generator)) << generator;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("scene_assets_test_" + std::to_string(::getpid()));
    for (const char* run : {"first", "second"}) {
        std::filesystem::create_directories(root / run);
        const std::string command = generator.string() + " " + (root / run).string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const char* const* names : {MeshFiles, PictureFiles}) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(names[k]);
            const std::string first = ReadWholeFile((root / "first" / names[k]).string());
            ASSERT_FALSE(first.empty());
            EXPECT_EQ(first, ReadWholeFile((root / "second" / names[k]).string()));
            // The build's own run wrote the same.
            EXPECT_EQ(first, ReadWholeFile(BinPath(names[k])));
        }
    }
    std::filesystem::remove_all(root);
}

TEST(AssetGenerator, RefusesWithoutAnOutputDirectory) {
    const std::filesystem::path generator =
        std::filesystem::path(SCENE_BIN_DIR) / ".." / "figure" / "scene_asset_generator";
    // A generator that is not there would fail to start, and pass for a refusal.
    ASSERT_TRUE(std::filesystem::exists(generator)) << generator;
    const std::string command = generator.string() + " 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string missing = generator.string() + " /nonexistent/scene/dir 2>/dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
}

TEST(PngIo, RoundTripsRgbaTopRowFirst) {
    const int width = 5, height = 3;
    std::vector<std::uint8_t> rgba(width * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        // The 60 values are all different, because 37 is odd and they wrap modulo 256: index 0
        // gives 11, index 7 gives 270 - 256 = 14. Swapped rows, columns or channels therefore
        // cannot go unnoticed, and alpha varies as well.
        rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("scene_png_test_" + std::to_string(::getpid()) + ".png"))
                                 .string();
    ASSERT_TRUE(WritePng(path, width, height, rgba.data()));
    // Start values that differ from the expected ones, so the comparisons below pass only if
    // ReadPng fills them in.
    int readWidth = 0, readHeight = 0;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(ReadPng(path, readWidth, readHeight, back));
    EXPECT_EQ(readWidth, width);
    EXPECT_EQ(readHeight, height);
    EXPECT_EQ(back, rgba);
    std::filesystem::remove(path);
}

TEST(PngIo, FailuresLeaveTheOutputsAlone) {
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(WritePng("/nonexistent/scene/out.png", 1, 1, pixel));
    // An image without columns is refused even though its directory exists.
    EXPECT_FALSE(WritePng("/tmp/never.png", 0, 1, pixel));
    // Recognisable values that a failed read must leave in place; three bytes are not even one
    // whole RGBA pixel.
    int width = 7, height = 9;
    std::vector<std::uint8_t> rgba(3, 42);
    // A BMP is not a PNG; a missing file is not either.
    EXPECT_FALSE(ReadPng(BinPath("pop_face.bmp"), width, height, rgba));
    EXPECT_FALSE(ReadPng("/nonexistent/scene/in.png", width, height, rgba));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    EXPECT_EQ(rgba, std::vector<std::uint8_t>(3, 42));
}

} // namespace
