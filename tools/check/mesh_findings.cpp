// scene-check's findings about one mesh file: the reader's own report in words, the count
// and record lines as the reader took them, and the values the slot holds.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "formats/number.h"
#include "formats/text_file.h"
#include "mesh/mesh_table.h"
#include "tools/check/asset_check_internal.h"

namespace asset_check {

namespace {

const char* WarningKindName(MeshWarningKind kind);

std::string WarningText(const MeshReport& report, const MeshWarning& w) {
    std::string keyword = "section";
    for (const MeshSectionReport& section : report.sections) {
        if (section.keywordLine == w.line) {
            keyword = "\"" + section.keyword + "\"";
        }
    }
    switch (w.kind) {
    case MeshWarningKind::KeywordReadAsRecord:
        return "a keyword line is read as the count or a record of the section above it, and "
               "begins no section";
    case MeshWarningKind::CountLineMissing:
        return Format("the file ends right after %s, before its count", keyword.c_str());
    case MeshWarningKind::SectionCutShort:
        return Format("%s is cut short by the end of the file: %.0f of its %ld records are in "
                      "the file, the rest read as zeros",
                      keyword.c_str(), w.value, w.detail);
    case MeshWarningKind::CountAboveLimit:
        return Format("the count %.0f is above %lu; only its low 16 bits are kept, so %ld "
                      "records are read",
                      w.value, static_cast<unsigned long>(MESH_RECORD_LIMIT),
                      static_cast<long>(static_cast<long long>(w.value) & 0xFFFF));
    case MeshWarningKind::CountNotWhole: {
        std::int32_t rounded = 0;
        RoundToInt32(static_cast<float>(w.value), rounded);
        return Format("the count %.9g is not a whole number; it is rounded to %ld", w.value,
                      static_cast<long>(rounded));
    }
    case MeshWarningKind::CountUnusable:
        return Format("the count %.9g cannot be a number of records (negative, too large or not "
                      "a number); it reads as 0",
                      w.value);
    case MeshWarningKind::CountDiffersFromVertices:
        return Format("%s declares %.9g records, but it reads one per vertex: %ld", keyword.c_str(),
                      w.value, w.detail);
    case MeshWarningKind::SectionReplaced:
        return Format("a second %s replaces the one at line %ld and all it read", keyword.c_str(),
                      w.detail);
    case MeshWarningKind::SectionBeforeVertices:
        return Format("%s comes while there are no vertices and reads nothing; the lines after "
                      "its count are ignored",
                      keyword.c_str());
    case MeshWarningKind::KeywordLookalike:
        if (w.value != 0.0) {
            return "this line begins with a UTF-8 byte-order mark, which the program reads as "
                   "part of the line, so the keyword after it is not one; save the file as UTF-8 "
                   "without a byte-order mark, or as ASCII";
        }
        return "this line looks like a keyword but is not one; keywords are exactly \"#vert\", "
               "\"#norm\", \"#uv\" and \"#tri\" on a line of their own";
    case MeshWarningKind::ByteOrderMark:
        return "this line begins with a UTF-8 byte-order mark, which the program reads as part of "
               "the line; save the file as UTF-8 without a byte-order mark, or as ASCII";
    case MeshWarningKind::WideText:
        return Format("the file is UTF-%.0f text (%s-endian, %s byte-order mark): the program "
                      "reads bytes, and finds no keyword or number it can use in it; save it as "
                      "UTF-8 or ASCII",
                      w.value, (w.detail & WIDE_BIG_ENDIAN) ? "big" : "little",
                      (w.detail & WIDE_WITH_MARK) ? "with a" : "without a");
    case MeshWarningKind::OddCount:
        return "the count line reads differently from what it says: " + w.text;
    case MeshWarningKind::OddRecord:
        return "the record reads differently from what it says: " + w.text;
    case MeshWarningKind::DroppedRecord:
        return "looks like a record but belongs to no section, so it is ignored";
    case MeshWarningKind::WarningsOmitted:
        return Format("%.0f more findings like \"%s\" are not listed", w.value,
                      WarningKindName(static_cast<MeshWarningKind>(w.detail)));
    case MeshWarningKind::IndexPastVertices:
        return Format("index %.0f names no vertex (there are %ld); the part will not be drawn",
                      w.value, w.detail);
    case MeshWarningKind::TrianglesWithoutVertices:
        return Format("%ld triangles but no vertices; the part will not be drawn", w.detail);
    case MeshWarningKind::AllocationFailed:
        return "out of memory; the part is left empty";
    }
    return "";
}

const char* WarningKindName(MeshWarningKind kind) {
    switch (kind) {
    case MeshWarningKind::KeywordReadAsRecord:
        return "keyword-read-as-record";
    case MeshWarningKind::CountLineMissing:
        return "count-line-missing";
    case MeshWarningKind::SectionCutShort:
        return "section-cut-short";
    case MeshWarningKind::CountAboveLimit:
        return "count-above-limit";
    case MeshWarningKind::CountNotWhole:
        return "count-not-whole";
    case MeshWarningKind::CountUnusable:
        return "count-unusable";
    case MeshWarningKind::CountDiffersFromVertices:
        return "count-differs-from-vertices";
    case MeshWarningKind::SectionReplaced:
        return "section-replaced";
    case MeshWarningKind::SectionBeforeVertices:
        return "section-before-vertices";
    case MeshWarningKind::KeywordLookalike:
        return "keyword-lookalike";
    case MeshWarningKind::IndexPastVertices:
        return "index-past-vertices";
    case MeshWarningKind::TrianglesWithoutVertices:
        return "triangles-without-vertices";
    case MeshWarningKind::AllocationFailed:
        return "out-of-memory";
    case MeshWarningKind::ByteOrderMark:
        return "byte-order-mark";
    case MeshWarningKind::WideText:
        return "wide-text";
    case MeshWarningKind::WarningsOmitted:
        return "more-not-listed";
    case MeshWarningKind::OddCount:
        return "odd-count";
    case MeshWarningKind::OddRecord:
        return "odd-record";
    case MeshWarningKind::DroppedRecord:
        return "dropped-record";
    }
    return "";
}

// The last section of this keyword after the last "#vert": the one whose values the
// vertices hold. Null when there is none.
const MeshSectionReport* Holding(const MeshReport& report, std::string_view keyword) {
    const MeshSectionReport* found = nullptr;
    for (const MeshSectionReport& section : report.sections) {
        if (section.keyword == MESH_KEYWORD_VERTICES) {
            found = nullptr;
        } else if (section.keyword == keyword) {
            found = &section;
        }
    }
    return found;
}

void CheckVertexValues(const MeshSlot& mesh, const MeshReport& report,
                       std::vector<Finding>& findings) {
    if (mesh.vertexCount == 0 || mesh.vertices == nullptr) {
        return;
    }
    const MeshSectionReport* normals = Holding(report, MESH_KEYWORD_NORMALS);
    if (normals == nullptr) {
        Add(findings, Severity::Note, 0, "no-normals",
            "no \"#norm\" section after the vertices: the normals are 0 (the program does "
            "not use normals, so nothing on screen changes)");
    } else {
        for (long i = 0; i < normals->recordsRead && i < mesh.vertexCount; i++) {
            const MeshVertex& v = mesh.vertices[i];
            const double length =
                std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
            if (!(std::fabs(length - 1.0) <= NORMAL_TOLERANCE)) {
                Add(findings, Severity::Note, normals->keywordLine + 2 + i, "normal-not-unit",
                    "the normal is not of length 1 (the program does not use normals, so "
                    "nothing on screen changes)");
            }
        }
    }
    const MeshSectionReport* coordinates = Holding(report, MESH_KEYWORD_UVS);
    if (coordinates == nullptr) {
        Add(findings, Severity::Problem, 0, "no-texture-coordinates",
            "no \"#uv\" section after the vertices: every texture coordinate is 0, so the "
            "whole part shows one colour from a corner of its picture");
        return;
    }
    for (long i = 0; i < coordinates->recordsRead && i < mesh.vertexCount; i++) {
        const MeshVertex& v = mesh.vertices[i];
        // v is stored as 1 - the file's value.
        const double u = v.u, fileV = 1.0 - double(v.v);
        if (!(u >= -1e-6 && u <= 1.0 + 1e-6 && fileV >= -1e-6 && fileV <= 1.0 + 1e-6)) {
            Add(findings, Severity::Problem, coordinates->keywordLine + 2 + i, "uv-outside",
                "texture coordinates outside 0 to 1: the picture repeats there");
        }
    }
}

// Findings in the order of the file; those about no one line first.
bool EarlierLine(const Finding& a, const Finding& b) {
    return a.line < b.line;
}

} // namespace

FileCheck CheckMesh(const std::string& path, const std::vector<std::uint8_t>* bytes, FileKind kind,
                    int error, MeshSlot& mesh) {
    constexpr const char* LEFT_OUT = "the program leaves this part out";
    FileCheck check = StartFileCheck(path, AssetKind::Mesh, kind, error);
    FreeMeshSlot(mesh);
    if (bytes != nullptr) {
        LoadMeshFromBytes(*bytes, mesh, &check.mesh);
    } else if (kind == FileKind::Regular) {
        LoadMeshFromPath(path, mesh, &check.mesh);
        check.fileKind = check.mesh.fileKind;
        check.systemError = check.mesh.systemError;
    }
    check.opened = (bytes != nullptr || kind == FileKind::Regular) && check.mesh.opened;
    // A read that fails before the first line gives the program nothing at all.
    check.readFailed = check.mesh.readFailed;
    if (check.opened && check.readFailed && check.mesh.linesRead == 0) {
        check.opened = false;
    }
    if (!check.opened) {
        if (check.fileKind == FileKind::Regular && !check.readFailed) {
            check.fileKind = FileKind::Unreadable;
        }
        AddNotRead(check, LEFT_OUT);
        return check;
    }
    const bool nothingRead = check.mesh.sections.empty();
    if (nothingRead && check.mesh.linesRead == 0) {
        check.cause = "is empty";
        Add(check.findings, Severity::Problem, 0, "empty",
            "is empty (0 bytes), so " + std::string(LEFT_OUT));
        return check;
    }
    if (nothingRead && check.mesh.content != FileContent::Unknown) {
        AddOtherFormat(check, check.mesh.content, LEFT_OUT);
        return check;
    }
    if (check.readFailed) {
        Add(check.findings, Severity::Problem, 0, "read-failed",
            Format("a read failed after line %ld (%s): the program reads the file as if it "
                   "ended there",
                   check.mesh.linesRead, SystemReason(check.systemError).c_str()));
    }
    check.vertexCount = mesh.vertexCount;
    check.triangleCount = mesh.triangleCount;
    check.notDrawable = mesh.notDrawable;
    if (mesh.vertexCount > 0 && mesh.vertices != nullptr) {
        check.hasBox = true;
        const MeshVertex& first = mesh.vertices[0];
        const float p0[3] = {first.x, first.y, first.z};
        for (int axis = 0; axis < 3; axis++) {
            check.boxLow[axis] = check.boxHigh[axis] = p0[axis];
        }
        for (int i = 1; i < mesh.vertexCount; i++) {
            const float p[3] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
            for (int axis = 0; axis < 3; axis++) {
                check.boxLow[axis] = std::min(check.boxLow[axis], p[axis]);
                check.boxHigh[axis] = std::max(check.boxHigh[axis], p[axis]);
            }
        }
    }
    if (check.mesh.sectionsOmitted > 0) {
        Add(check.findings, Severity::Note, 0, "sections-not-listed",
            Format("%ld more sections are read but not listed or checked",
                   check.mesh.sectionsOmitted));
    }
    if (check.mesh.sections.empty()) {
        Add(check.findings, Severity::Problem, 0, "no-sections",
            "no \"#vert\", \"#norm\", \"#uv\" or \"#tri\" line: nothing is read from the file");
    }
    // Warnings and the line checks, in the order of the file.
    std::vector<Finding> lines;
    for (const MeshWarning& w : check.mesh.warnings) {
        const bool note = w.kind == MeshWarningKind::WarningsOmitted;
        Add(lines, note ? Severity::Note : Severity::Problem, note ? 0 : w.line,
            WarningKindName(w.kind), WarningText(check.mesh, w));
    }
    // The reader's notes on count, record and dropped lines, after its warnings.
    for (const MeshWarning& w : check.mesh.lineNotes) {
        Add(lines, Severity::Problem, w.line, WarningKindName(w.kind), WarningText(check.mesh, w));
    }
    CheckVertexValues(mesh, check.mesh, lines);
    std::stable_sort(lines.begin(), lines.end(), EarlierLine);
    check.findings.insert(check.findings.end(), lines.begin(), lines.end());
    return check;
}

} // namespace asset_check
