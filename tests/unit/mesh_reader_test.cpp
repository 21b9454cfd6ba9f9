// The mesh file reader on small files: every reading rule, the odd cases it settles,
// the hostile inputs it mends, and what it reports to meshcheck.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "platform/executable.h"
#include "tests/support/files.h"
#include "tests/support/leak_check.h"

namespace {

using Triangle = std::array<std::uint16_t, 3>;

std::string FixturePath(const std::string& name) {
    return std::string(SCENE_FIXTURE_DIR) + "/mesh/" + name;
}

// A file of its own for each test: ctest runs the tests side by side, and under node
// every process has the same id.
std::string TempName() {
    return "mesh_reader_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".x";
}

std::string TempPath() {
    return (std::filesystem::temp_directory_path() / TempName()).string();
}

void WriteTemp(const std::string& bytes) {
    WriteWholeFile(TempPath(), bytes);
}

void RemoveTemp() {
    std::filesystem::remove(TempPath());
}

// The tests free what the program keeps for good, so that each load starts empty.
void FreeSlot(int slot) {
    FreeMeshSlot(meshTable[slot]);
}

const MeshSlot& LoadFresh(const std::string& path, MeshReport* report = nullptr,
                          int slot = SLOT_BODY) {
    FreeSlot(slot);
    LoadMeshFromPath(path, slot, report);
    return meshTable[slot];
}

// Loads these bytes as a mesh file.
const MeshSlot& LoadText(const std::string& bytes, MeshReport* report = nullptr) {
    WriteTemp(bytes);
    const MeshSlot& mesh = LoadFresh(TempPath(), report);
    RemoveTemp();
    return mesh;
}

std::string Describe(const MeshVertex& v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << " | " << v.nx << ", " << v.ny << ", " << v.nz
        << " | " << v.u << ", " << v.v << ")";
    return out.str();
}

void ExpectMesh(const MeshSlot& mesh, const std::vector<MeshVertex>& vertices,
                const std::vector<Triangle>& triangles, const std::string& what) {
    ASSERT_EQ(mesh.vertexCount, vertices.size()) << what;
    ASSERT_EQ(mesh.triangleCount, triangles.size()) << what;
    for (std::size_t i = 0; i < vertices.size(); i++) {
        EXPECT_EQ(std::memcmp(&mesh.vertices[i], &vertices[i], sizeof(MeshVertex)), 0)
            << what << ": vertex " << i << " is " << Describe(mesh.vertices[i]) << ", expected "
            << Describe(vertices[i]);
        // The rest position is the stored position, float for float.
        EXPECT_EQ(std::memcmp(&mesh.restPositions[3 * i], &mesh.vertices[i], 3 * sizeof(float)), 0)
            << what << ": rest position " << i;
    }
    for (std::size_t i = 0; i < triangles.size(); i++) {
        const Triangle got{mesh.triangles[3 * i], mesh.triangles[3 * i + 1],
                           mesh.triangles[3 * i + 2]};
        EXPECT_EQ(got, triangles[i]) << what << ": triangle " << i;
    }
}

// v as the reader stores it: 1 - the file's value, in single precision.
float StoredV(float fileValue) {
    return static_cast<float>(1.0 - static_cast<double>(fileValue));
}

struct FixtureCase {
    std::string file;
    std::vector<MeshVertex> vertices;
    std::vector<Triangle> triangles;
};

TEST(LoadMesh, FixtureFiles) {
    const std::vector<FixtureCase> cases = {
        {"one_triangle.x",
         {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}},
         {{0, 1, 2}}},
        // Not one of these lines is a keyword, so nothing is read.
        {"keyword_lookalikes.x", {}, {}},
        // "#tri" is taken as the second vertex record and converts to zeros; its own
        // count and record then fall through as ignored lines.
        {"short_section.x", {{1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}, {}},
        {"field_forms.x",
         {{1, 2, 3, 1.5f, 2, 0.25f, 0.25f, 0.75f},
          {1, 1, 1, 1.5f, 2, 0.25f, 1, 1},
          {1.5f, -20, 15, 0, 0, 0, 0, 1},
          {0.5f, 16, 15, 1, 5, 15, -0.5f, -1.5f}},
         {}},
        {"triangle_forms.x",
         {{0, 0, 0, 0, 0, 0, 0, 0},
          {1, 0, 0, 0, 0, 0, 0, 0},
          {0, 1, 0, 0, 0, 0, 0, 0},
          {1, 1, 0, 0, 0, 0, 0, 0},
          {2, 2, 2, 0, 0, 0, 0, 0}},
         {{0, 1, 2}, {0, 1, 2}, {0, 0, 0}, {2, 4, 1}, {1, 3, 4}}},
        // "#norm" and "#uv" before "#vert" read no record; the lines after their counts
        // are ignored, and what no record reached is zero.
        {"norm_before_vert.x", {{1, 2, 3, 0, 0, 0, 0, 0}, {4, 5, 6, 0, 0, 0, 0, 0}}, {}},
        // The sections' own counts (5 and 1) are dropped: both read two records.
        {"attribute_counts_differ.x",
         {{1, 1, 1, 0, 0, 1, 0.1f, StoredV(0.2f)}, {2, 2, 2, 0, 1, 0, 0.3f, StoredV(0.4f)}},
         {}},
        // The second "#vert" replaces the array, and the normals read before it are lost.
        {"second_sections.x",
         {{5, 5, 5, 0, 0, 0, 0.5f, 0.5f},
          {6, 6, 6, 0, 0, 0, 0.5f, 0.5f},
          {7, 7, 7, 0, 0, 0, 0.5f, 0.5f}},
         {{2, 1, 0}}},
        // 65537 keeps its low 16 bits (1), 65536 reads as 0; surplus lines are ignored.
        {"count_above_limit.x", {{1, 2, 3, 0, 0, 0, 0, 0}}, {}},
    };
    for (const FixtureCase& c : cases) {
        const std::string path = FixturePath(c.file);
        const MeshSlot& mesh = LoadFresh(path);
        ExpectMesh(mesh, c.vertices, c.triangles, c.file);
        EXPECT_FALSE(mesh.notDrawable) << c.file;
    }
    EXPECT_EQ(LoadFresh(FixturePath("keyword_lookalikes.x")).vertices, nullptr);
}

// The one-triangle file under every kind of line end reads alike.
TEST(LoadMesh, LineEndsDoNotMatter) {
    const std::string lf = ReadWholeFile(FixturePath("one_triangle.x"));
    ASSERT_FALSE(lf.empty());
    std::string crlf;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string variants[] = {
        lf,
        crlf,
        lf.substr(0, lf.size() - 1),
        crlf.substr(0, crlf.size() - 2),
        crlf.substr(0, crlf.size() - 1),
        // A byte-order mark joins the first line, which is ignored anyway.
        "\xEF\xBB\xBF" + lf,
    };
    for (const std::string& bytes : variants) {
        const MeshSlot& mesh = LoadText((bytes));
        ExpectMesh(mesh,
                   {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}},
                   {{0, 1, 2}}, "variant of size " + std::to_string(bytes.size()));
    }
}

struct TextCase {
    std::string bytes;
    std::vector<MeshVertex> vertices;
    std::vector<Triangle> triangles;
};

TEST(LoadMesh, SmallCases) {
    const std::vector<TextCase> cases = {
        // Lines that are keywords but for a carriage return: CR alone ends no line.
        {"#vert\r\r\n1;\n1;2;3;\n", {}, {}},
        {"#vert\r1;\r1;2;3;\r", {}, {}},
        // The file ends inside a section: the missing records are empty lines.
        {"#vert\n3;\n1;2;3;\n",
         {{1, 2, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
         {}},
        {"#vert\n2;\n1;2;3;\n4;5;6;\n#uv\n2;\n0.25;0.25;",
         {{1, 2, 3, 0, 0, 0, 0.25f, 0.75f}, {4, 5, 6, 0, 0, 0, 0, 1}},
         {}},
        {"#vert\n1;\n1;2;3;\n#norm\n1;", {{1, 2, 3, 0, 0, 0, 0, 0}}, {}},
        // A second "#norm" cut short: the normals it does not reach are 0 again.
        {"#vert\n2;\n1;2;3;\n4;5;6;\n#norm\n2;\n1;1;1;\n2;2;2;\n#norm\n2;\n3;3;3;",
         {{1, 2, 3, 3, 3, 3, 0, 0}, {4, 5, 6, 0, 0, 0, 0, 0}},
         {}},
        {"#vert\n1;\n1;2;3;\n#tri\n2;\n3;0,0,0;\n",
         {{1, 2, 3, 0, 0, 0, 0, 0}},
         {{0, 0, 0}, {0, 0, 0}}},
        // A count of 0 reads no record line: the next line is a keyword again.
        {"#vert\n0;\n#vert\n1;\n1;2;3;\n", {{1, 2, 3, 0, 0, 0, 0, 0}}, {}},
        // "#tri" may come first; the indices are only judged once the file is read.
        {"#tri\n1;\n3;0,0,0;\n#vert\n1;\n7;8;9;\n", {{7, 8, 9, 0, 0, 0, 0, 0}}, {{0, 0, 0}}},
        // The leading field of a triangle line is dropped, whatever it holds.
        {"#vert\n1;\n0;0;0;\n#tri\n1;\n&Hzz;0,0,0;\n", {{0, 0, 0, 0, 0, 0, 0, 0}}, {{0, 0, 0}}},
        // A keyword line in the middle of a section is only a record of it.
        {"#vert\n2;\n#norm\n1;2;3;\n", {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0}}, {}},
    };
    for (const TextCase& c : cases) {
        const MeshSlot& mesh = LoadText((c.bytes));
        ExpectMesh(mesh, c.vertices, c.triangles, "\"" + c.bytes + "\"");
        EXPECT_FALSE(mesh.notDrawable) << c.bytes;
    }
}

TEST(LoadMesh, EmptyAndMissingFilesLeaveTheSlotAsItWas) {
    const MeshSlot& empty = LoadText((""));
    EXPECT_EQ(empty.vertexCount, 0);
    EXPECT_EQ(empty.triangleCount, 0);
    EXPECT_EQ(empty.vertices, nullptr);
    EXPECT_EQ(empty.triangles, nullptr);

    LoadFresh(FixturePath("one_triangle.x"), nullptr, SLOT_HAIR);
    const MeshSlot before = meshTable[SLOT_HAIR];
    LoadMeshFromPath(FixturePath("no_such_file.x"), SLOT_HAIR, nullptr);
    WriteTemp("no keyword here\n#Vert\n3;\n");
    LoadMeshFromPath(TempPath(), SLOT_HAIR, nullptr);
    RemoveTemp();
    const MeshSlot& after = meshTable[SLOT_HAIR];
    EXPECT_EQ(after.vertexCount, before.vertexCount);
    EXPECT_EQ(after.triangleCount, before.triangleCount);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.restPositions, before.restPositions);
    EXPECT_EQ(after.triangles, before.triangles);
    FreeSlot(SLOT_HAIR);
}

TEST(LoadMesh, ReadsBesideTheExecutable) {
    const std::string name = TempName();
    const std::string path = JoinPath(ExecutableDirectory(), name);
    std::filesystem::copy_file(FixturePath("one_triangle.x"), path,
                               std::filesystem::copy_options::overwrite_existing);
    FreeSlot(SLOT_FACE);
    LoadMesh(name, SLOT_FACE);
    std::filesystem::remove(path);
    EXPECT_EQ(meshTable[SLOT_FACE].vertexCount, 3);
    EXPECT_EQ(meshTable[SLOT_FACE].triangleCount, 1);
    FreeSlot(SLOT_FACE);
}

TEST(LoadMesh, SlotsOutsideOneToThreeAreNotTouched) {
    unsigned char before[sizeof meshTable];
    std::memcpy(before, meshTable, sizeof meshTable);
    LoadMeshFromPath(FixturePath("one_triangle.x"), 0, nullptr);
    LoadMeshFromPath(FixturePath("one_triangle.x"), 4, nullptr);
    LoadMeshFromPath(FixturePath("one_triangle.x"), -1, nullptr);
    EXPECT_EQ(std::memcmp(before, meshTable, sizeof meshTable), 0);
}

// Counts the format cannot mean: none may allocate out of proportion, write past an
// array, or leave a count above its arrays. Each file is "#vert", the count, one
// vertex line and a triangle on vertex 0.
TEST(LoadMesh, HostileVertexCounts) {
    struct CountCase {
        std::string count;
        int vertexCount;
    };
    const CountCase cases[] = {
        {"1;", 1},
        {"1", 1},
        {"1.4;", 1},
        {"0.5;", 0},
        {"-0.5;", 0},
        {"-0.6;", 0},
        {"-1;", 0},
        {"-65535;", 0},
        {"1e10;", 0},
        {"1e39;", 0},
        {"-1e39;", 0},
        {"&HFFFFFFFF;", 0},
        // 2^31 - 1 is 2^31 once it is a float, past the 32-bit range.
        {"&H7FFFFFFF;", 0},
        {"&H10001;", 1},
        {"65537;", 1},
        {"65536;", 0},
        // 2^27 vertices would be 2^32 bytes; its low 16 bits are 0.
        {"134217728;", 0},
        {"abc;", 0},
    };
    for (const CountCase& c : cases) {
        const MeshSlot& mesh = LoadText(("#vert\n" + c.count + "\n1;2;3;\n#tri\n1;\n3;0,0,0;\n"));
        EXPECT_EQ(mesh.vertexCount, c.vertexCount) << c.count;
        EXPECT_EQ(mesh.triangleCount, 1) << c.count;
        // Without vertices the triangle names none, so the slot is not drawn.
        EXPECT_EQ(mesh.notDrawable, c.vertexCount == 0) << c.count;
        if (c.vertexCount == 1) {
            EXPECT_EQ(mesh.vertices[0].z, 3.0f) << c.count;
        }
    }
}

TEST(LoadMesh, HostileTriangleCounts) {
    struct CountCase {
        std::string count;
        int triangleCount;
    };
    const CountCase cases[] = {
        {"1;", 1},          {"-1;", 0},    {"1e39;", 0},  {"-1e39;", 0},
        {"&H7FFFFFFF;", 0}, {"65537;", 1}, {"65536;", 0}, {"2.5;", 2},
    };
    for (const CountCase& c : cases) {
        const MeshSlot& mesh = LoadText(("#vert\n1;\n0;0;0;\n#tri\n" + c.count + "\n3;0,0,0;\n"));
        EXPECT_EQ(mesh.triangleCount, c.triangleCount) << c.count;
        EXPECT_FALSE(mesh.notDrawable) << c.count;
    }
}

// The whole count would be 64 GB of vertices: only its low 16 bits are read, so only
// they are allocated.
TEST(LoadMesh, AllocatesOnlyWhatIsRead) {
    const std::size_t lowBits = 2000000000 % 65536;
    const MeshSlot& mesh = LoadText(("#vert\n2000000000;\n"));
    ASSERT_EQ(mesh.vertexCount, lowBits);
    ASSERT_NE(mesh.vertices, nullptr);
    EXPECT_GE(malloc_usable_size(mesh.vertices), lowBits * sizeof(MeshVertex));
    EXPECT_LT(malloc_usable_size(mesh.vertices), lowBits * sizeof(MeshVertex) + 65536);
    EXPECT_LT(malloc_usable_size(mesh.restPositions), lowBits * 12 + 65536);
    // The records were all past the end of the file: empty lines, zero everywhere.
    const MeshVertex zero{};
    EXPECT_EQ(std::memcmp(&mesh.vertices[lowBits - 1], &zero, sizeof zero), 0);

    const MeshSlot& triangles = LoadText(("#tri\n2000000000;\n"));
    ASSERT_EQ(triangles.triangleCount, lowBits);
    EXPECT_GE(malloc_usable_size(triangles.triangles), lowBits * 6);
    EXPECT_LT(malloc_usable_size(triangles.triangles), lowBits * 6 + 65536);
}

TEST(LoadMesh, NotDrawableWhenTrianglesNameMissingVertices) {
    struct DrawCase {
        std::string bytes;
        bool notDrawable;
    };
    const std::string threeVertices = "#vert\n3;\n0;0;0;\n1;0;0;\n0;1;0;\n";
    const DrawCase cases[] = {
        {threeVertices + "#tri\n1;\n3;0,1,2;\n", false},
        {threeVertices + "#tri\n2;\n3;0,1,2;\n3;0,1,3;\n", true},
        {threeVertices + "#tri\n1;\n3;-1,1,2;\n", true},
        {threeVertices + "#tri\n1;\n3;0,1e10,2;\n", true},
        {threeVertices + "#tri\n1;\n3;0,1,nan;\n", false},
        {threeVertices + "#tri\n1;\n3;0,1,65538;\n", false},
        {threeVertices + "#tri\n0;\n", false},
        {threeVertices, false},
        {"#tri\n1;\n3;0,0,0;\n", true},
        {"#tri\n1;\n3;0,1,2;\n" + threeVertices, false},
        {"#vert\n0;\n#tri\n1;\n3;0,0,0;\n", true},
        // Records past the end of the file are (0, 0, 0); those of the file still decide.
        {threeVertices + "#tri\n3;\n3;0,1,2;\n", false},
        {threeVertices + "#tri\n3;\n3;0,1,3;\n", true},
    };
    for (const DrawCase& c : cases) {
        EXPECT_EQ(LoadText((c.bytes)).notDrawable, c.notDrawable) << c.bytes;
    }
    // A later, smaller "#vert" leaves the earlier triangles pointing past it.
    EXPECT_TRUE(LoadText((threeVertices + "#tri\n1;\n3;0,1,2;\n#vert\n2;\n")).notDrawable);
    // The decision is made afresh by every load.
    EXPECT_FALSE(LoadFresh(FixturePath("one_triangle.x")).notDrawable);
}

TEST(LoadMesh, LargestMesh) {
    std::string bytes = "#vert\n65535;\n";
    for (int i = 0; i < 65535; i++) {
        bytes += std::to_string(i) + ";0.5;-" + std::to_string(i) + ";\n";
    }
    bytes += "#tri\n65535;\n";
    for (int i = 0; i < 65535; i++) {
        bytes += "3;" + std::to_string(i) + ",0," + std::to_string(65534 - i) + ";\n";
    }
    const MeshSlot& mesh = LoadText((bytes));
    ASSERT_EQ(mesh.vertexCount, 65535);
    ASSERT_EQ(mesh.triangleCount, 65535);
    EXPECT_EQ(mesh.vertices[65534].x, 65534.0f);
    EXPECT_EQ(mesh.vertices[65534].z, -65534.0f);
    EXPECT_EQ(mesh.restPositions[3 * 65534 + 2], -65534.0f);
    EXPECT_EQ(mesh.triangles[3 * 65534], 65534);
    EXPECT_EQ(mesh.triangles[3 * 65534 + 2], 0);
    EXPECT_FALSE(mesh.notDrawable);
}

// A failed allocation empties the slot and ends the reading. A child process caps its
// address space and takes every megabyte that is left, so that the 2 MB vertex array of
// "#vert" cannot be had, while the few small allocations of reading still can.
TEST(LoadMesh, FailedAllocationLeavesTheSlotEmpty) {
#ifdef SCENE_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    WriteTemp("#tri\n1;\n3;0,0,0;\n#vert\n65535;\n1;2;3;\n#tri\n1;\n3;0,0,0;\n");
    const std::string path = TempPath();
    FreeSlot(SLOT_BODY);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) {
            _exit(2);
        }
        std::fclose(statm);
        std::vector<void*> ballast;
        ballast.reserve(1 << 16);
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (4 << 20);
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0) {
            _exit(3);
        }
        while (ballast.size() < ballast.capacity()) {
            void* block = std::malloc(1 << 20);
            if (block == nullptr) {
                break;
            }
            ballast.push_back(block);
        }
        LoadMeshFromPath(path, SLOT_BODY, nullptr);
        const MeshSlot& mesh = meshTable[SLOT_BODY];
        const bool empty = mesh.vertexCount == 0 && mesh.triangleCount == 0 &&
                           mesh.vertices == nullptr && mesh.restPositions == nullptr &&
                           mesh.triangles == nullptr && !mesh.notDrawable;
        _exit(empty ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Unlimited, the same file loads: the vertices take in the rest of the file.
    const MeshSlot& mesh = LoadFresh(path);
    RemoveTemp();
    EXPECT_EQ(mesh.vertexCount, 65535);
    EXPECT_EQ(mesh.triangleCount, 1);
#endif
}

struct ExpectedWarning {
    MeshWarningKind kind;
    long line;
};

bool operator==(const ExpectedWarning& a, const ExpectedWarning& b) {
    return a.kind == b.kind && a.line == b.line;
}

std::ostream& operator<<(std::ostream& out, const ExpectedWarning& w) {
    return out << "{kind " << static_cast<int>(w.kind) << ", line " << w.line << "}";
}

// Warnings of a fixture file, or of these bytes when the name is empty.
std::vector<ExpectedWarning> WarningsOf(const std::string& fixture, const std::string& bytes) {
    MeshReport report{};
    if (fixture.empty()) {
        LoadText(bytes, &report);
    } else {
        LoadFresh(FixturePath(fixture), &report);
    }
    std::vector<ExpectedWarning> warnings;
    for (const MeshWarning& w : report.warnings) {
        warnings.push_back({w.kind, w.line});
    }
    return warnings;
}

TEST(MeshReport, WarningsWithTheirLines) {
    using K = MeshWarningKind;
    struct ReportCase {
        std::string fixture;
        std::string bytes;
        std::vector<ExpectedWarning> warnings;
    };
    const ReportCase cases[] = {
        {"one_triangle.x", "", {}},
        {"keyword_lookalikes.x",
         "",
         {{K::KeywordLookalike, 1},
          {K::KeywordLookalike, 4},
          {K::KeywordLookalike, 7},
          {K::KeywordLookalike, 10},
          {K::KeywordLookalike, 11},
          {K::KeywordLookalike, 12},
          {K::KeywordLookalike, 13}}},
        {"short_section.x", "", {{K::KeywordReadAsRecord, 4}}},
        {"second_sections.x", "", {{K::SectionReplaced, 12}, {K::SectionReplaced, 22}}},
        {"count_above_limit.x", "", {{K::CountAboveLimit, 2}, {K::CountAboveLimit, 6}}},
        {"norm_before_vert.x", "", {{K::SectionBeforeVertices, 2}, {K::SectionBeforeVertices, 5}}},
        {"attribute_counts_differ.x",
         "",
         {{K::CountDiffersFromVertices, 5}, {K::CountDiffersFromVertices, 9}}},
        {"", "#vert\n3;\n1;2;3;\n", {{K::SectionCutShort, 1}}},
        {"", "x\n#tri", {{K::CountLineMissing, 2}}},
        {"", "#vert\n1.5;\n1;1;1;\n2;2;2;\n", {{K::CountNotWhole, 2}}},
        {"", "#vert\n-1;\n", {{K::CountUnusable, 2}}},
        {"",
         "#vert\n2;\n0;0;0;\n1;1;1;\n#tri\n2;\n3;0,1,1;\n3;1,2,7;\n",
         {{K::IndexPastVertices, 8}, {K::IndexPastVertices, 8}}},
        // Records past the end are (0, 0, 0), which name a vertex: only the file's are past.
        {"",
         "#vert\n2;\n0;0;0;\n1;1;1;\n#tri\n3;\n3;0,1,5;",
         {{K::SectionCutShort, 5}, {K::IndexPastVertices, 7}}},
        {"", "#tri\n1;\n3;0,0,0;\n", {{K::TrianglesWithoutVertices, 3}}},
        {"", "#vert\n1;\n#tri\n", {{K::KeywordReadAsRecord, 3}}},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(WarningsOf(c.fixture, c.bytes), c.warnings) << c.fixture << c.bytes;
    }
}

TEST(MeshReport, SectionsAndTheirRecords) {
    MeshReport report{};
    LoadFresh(FixturePath("one_triangle.x"), &report);
    EXPECT_TRUE(report.opened);
    EXPECT_EQ(report.linesRead, 19);
    ASSERT_EQ(report.sections.size(), 4u);
    const char* keywords[] = {"#vert", "#norm", "#uv", "#tri"};
    const long lines[] = {2, 7, 12, 17};
    const long records[] = {3, 3, 3, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(report.sections[i].keyword, keywords[i]);
        EXPECT_EQ(report.sections[i].keywordLine, lines[i]);
        EXPECT_EQ(report.sections[i].countValue, static_cast<double>(records[i]));
        EXPECT_EQ(report.sections[i].recordsRead, records[i]);
        EXPECT_EQ(report.sections[i].recordsFromFile, records[i]);
    }

    MeshReport cut{};
    LoadText(("#vert\n3;\n1;2;3;\n"), &cut);
    ASSERT_EQ(cut.sections.size(), 1u);
    EXPECT_EQ(cut.sections[0].recordsRead, 3);
    EXPECT_EQ(cut.sections[0].recordsFromFile, 1);
    EXPECT_EQ(cut.linesRead, 3);

    MeshReport missing{};
    LoadFresh(FixturePath("no_such_file.x"), &missing);
    EXPECT_FALSE(missing.opened);

    // Sections whose records run past the line buffer: each keeps its own keyword.
    std::string large = "#vert\n60000;\n";
    for (int i = 0; i < 60000; i++) {
        large += "0.123456789;0.123456789;0.123456789;\n";
    }
    large += "#uv\n60000;\n";
    for (int i = 0; i < 60000; i++) {
        large += "0.123456789;0.123456789;\n";
    }
    ASSERT_GT(large.size(), 2 * TEXT_BUFFER_SIZE);
    MeshReport big{};
    LoadText(large, &big);
    ASSERT_EQ(big.sections.size(), 2u);
    EXPECT_EQ(big.sections[0].keyword, "#vert");
    EXPECT_EQ(big.sections[1].keyword, "#uv");
}

} // namespace
