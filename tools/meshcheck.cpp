// meshcheck: tells the people who make meshes what the reader makes of their files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mesh/mesh_reader.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"

namespace {

// Each kind of warning is printed this often per file, then only counted.
constexpr int WARNINGS_SHOWN_PER_KIND = 10;
// CheckFile uses a kind's value as an index into arrays of this size, so AllocationFailed has to
// keep the highest value in the enum. A kind placed after it would index past the end of both
// arrays.
constexpr int WARNING_KINDS = static_cast<int>(MeshWarningKind::AllocationFailed) + 1;

// Finds the section whose keyword stands on exactly this line. A warning about a line that heads
// no recorded section gets the plain word instead, so PrintWarning has something to quote either
// way.
std::string KeywordAt(const MeshReport& report, long line) {
    for (const MeshSectionReport& section : report.sections) {
        if (section.keywordLine == line) {
            return section.keyword;
        }
    }
    return "section";
}

// What value and detail hold depends on the kind: for SectionCutShort they are the records present
// and the records wanted, while for SectionReplaced detail is the line of the earlier section. The
// line has been started before the switch, so each case must finish it with a newline; a new kind
// needs its own case here.
void PrintWarning(const MeshReport& report, const MeshWarning& w) {
    const std::string keyword = "\"" + KeywordAt(report, w.line) + "\"";
    std::printf("  warning: line %ld: ", w.line);
    switch (w.kind) {
    case MeshWarningKind::KeywordReadAsRecord:
        std::printf("a keyword line is read as the count or a record of the section above it, "
                    "and begins no section\n");
        break;
    case MeshWarningKind::CountLineMissing:
        std::printf("the file ends right after %s, before its count\n", keyword.c_str());
        break;
    case MeshWarningKind::SectionCutShort:
        std::printf("%s is cut short by the end of the file: %.0f of its %ld records are in "
                    "the file, the rest read as empty lines\n",
                    keyword.c_str(), w.value, w.detail);
        break;
    case MeshWarningKind::CountAboveLimit:
        // The mask needs an integer, hence the cast from floating point first. A count of 70000
        // keeps 70000 - 65536 = 4464 records.
        std::printf("the count %.0f is above 65535; only its low 16 bits are kept, so %ld "
                    "records are read\n",
                    w.value, static_cast<long>(static_cast<long long>(w.value) & 0xFFFF));
        break;
    case MeshWarningKind::CountNotWhole: {
        std::int32_t rounded = 0;
        // The reader's own rounding helper supplies the number, so the message needs no second
        // rounding rule that could drift from it. The 0 above is what gets printed if the call
        // leaves its output alone.
        RoundToInt32(static_cast<float>(w.value), rounded);
        std::printf("the count %.9g is not a whole number; it is rounded to %ld\n", w.value,
                    static_cast<long>(rounded));
        break;
    }
    case MeshWarningKind::CountUnusable:
        std::printf("the count %.9g cannot be a number of records (negative, too large or not "
                    "a number); it reads as 0\n",
                    w.value);
        break;
    case MeshWarningKind::CountDiffersFromVertices:
        std::printf("%s declares %.9g records, but it reads one per vertex: %ld\n", keyword.c_str(),
                    w.value, w.detail);
        break;
    case MeshWarningKind::SectionReplaced:
        std::printf("a second %s replaces the one at line %ld and all it read\n", keyword.c_str(),
                    w.detail);
        break;
    case MeshWarningKind::SectionBeforeVertices:
        std::printf("%s comes while there are no vertices and reads nothing; the lines after "
                    "its count are ignored\n",
                    keyword.c_str());
        break;
    case MeshWarningKind::KeywordLookalike:
        std::printf("this line looks like a keyword but is not one; keywords are exactly "
                    "\"#vert\", \"#norm\", \"#uv\" and \"#tri\" on a line of their own\n");
        break;
    case MeshWarningKind::IndexPastVertices:
        std::printf("index %.0f names no vertex (there are %ld); the mesh will not be drawn\n",
                    w.value, w.detail);
        break;
    case MeshWarningKind::TrianglesWithoutVertices:
        std::printf("%ld triangles but no vertices; the mesh will not be drawn\n", w.detail);
        break;
    case MeshWarningKind::AllocationFailed:
        std::printf("out of memory; the mesh is left empty\n");
        break;
    }
}

// Needs at least one vertex, because the box starts from vertex 0; CheckFile tests the count and
// the pointer first. Starting from a vertex and not from zero keeps the origin out: x values 5 and
// 7 give 5 to 7, not 0 to 7.
void PrintBox(const char* units, const MeshSlot& mesh) {
    float low[3] = {mesh.vertices[0].x, mesh.vertices[0].y, mesh.vertices[0].z};
    float high[3] = {low[0], low[1], low[2]};
    for (int i = 1; i < mesh.vertexCount; i++) {
        const float p[3] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
        for (int axis = 0; axis < 3; axis++) {
            // A NaN fails both comparisons, so a later vertex with one leaves the bounds as they
            // are. A NaN in vertex 0 stays as the bound, since nothing compares below or above it.
            low[axis] = p[axis] < low[axis] ? p[axis] : low[axis];
            high[axis] = p[axis] > high[axis] ? p[axis] : high[axis];
        }
    }
    std::printf("  box in %-12s x %.6g to %.6g, y %.6g to %.6g, z %.6g to %.6g\n", units, low[0],
                high[0], low[1], high[1], low[2], high[2]);
}

// Reads one file into the body slot as start-up would; true when nothing was suspicious.
bool CheckFile(const char* path) {
    MeshSlot& mesh = meshTable[SLOT_BODY];
    // The slot still holds the arrays of the previously checked file. They are freed before the
    // slot is cleared, as clearing first would lose the pointers, and clearing afterwards keeps
    // the next call from freeing them again. For an empty slot free gets null, which it accepts.
    std::free(mesh.vertices);
    std::free(mesh.restPositions);
    std::free(mesh.triangles);
    mesh = MeshSlot{};

    MeshReport report{};
    // The reader is given the slot's index and not the reference, but both lead to the same table
    // entry, so the counts printed below come from this load.
    LoadMeshFromPath(path, SLOT_BODY, &report);
    std::printf("%s\n", path);
    if (!report.opened) {
        std::printf("  cannot be opened or read: the program would leave this mesh empty\n");
        return false;
    }
    std::printf("  %ld lines; %u vertices, %u triangles%s\n", report.linesRead, mesh.vertexCount,
                mesh.triangleCount, mesh.notDrawable ? "; NOT DRAWN" : "");
    for (const MeshSectionReport& section : report.sections) {
        std::printf("  line %ld: \"%s\", count %.9g, %ld records read", section.keywordLine,
                    section.keyword.c_str(), section.countValue, section.recordsRead);
        if (section.recordsFromFile < section.recordsRead) {
            std::printf(" (%ld of them from the file)", section.recordsFromFile);
        }
        std::printf("\n");
    }
    if (report.sections.empty()) {
        std::printf("  no sections\n");
    }
    if (mesh.vertexCount > 0 && mesh.vertices != nullptr) {
        // Both boxes are taken from the same slot, so the one in file units has to be printed
        // before the scaling runs.
        PrintBox("file units:", mesh);
        // The program's own scaling, on this slot alone (the empty slot 2 stops it there).
        ScaleMeshes();
        PrintBox("scene units:", mesh);
    }

    int shown[WARNING_KINDS] = {};
    long firstLine[WARNING_KINDS] = {};
    for (const MeshWarning& w : report.warnings) {
        const int kind = static_cast<int>(w.kind);
        if (shown[kind] == 0) {
            firstLine[kind] = w.line;
        }
        // The old count is compared and the count then goes up even when nothing is printed. With
        // 13 warnings of one kind, 10 are printed, shown ends at 13 and the loop below reports 3
        // more. The first line is stored above while the count is still 0.
        if (shown[kind]++ < WARNINGS_SHOWN_PER_KIND) {
            PrintWarning(report, w);
        }
    }
    for (int kind = 0; kind < WARNING_KINDS; kind++) {
        if (shown[kind] > WARNINGS_SHOWN_PER_KIND) {
            std::printf("  ... and %d more warnings like the one at line %ld\n",
                        shown[kind] - WARNINGS_SHOWN_PER_KIND, firstLine[kind]);
        }
    }
    // Rests on the whole warning list, including those that were only counted and not printed.
    return report.warnings.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: meshcheck FILE...\n"
                             "Reads each mesh file as the scene does and tells what it makes "
                             "of it.\nExit code 0 when nothing was suspicious, 1 otherwise.\n");
        return 2;
    }
    bool allClean = true;
    for (int i = 1; i < argc; i++) {
        // CheckFile stands left of the && so that it runs for each file. The other way round, the
        // first suspicious file would stop the rest from being checked.
        allClean = CheckFile(argv[i]) && allClean;
    }
    return allClean ? 0 : 1;
}
