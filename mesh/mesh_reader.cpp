// The mesh file reader: one pass over the file, sections filling the slot as they arrive.
#include "mesh/mesh_reader.h"

#include <cstdint>
#include <cstdlib>

#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"
#include "platform/exe_dir.h"
#include "platform/number.h"
#include "platform/text_file.h"

namespace {

// An index that cannot be converted is stored as one that names no vertex, so the
// check after loading marks the slot as not drawable.
constexpr std::uint16_t NO_VERTEX = 65535;

// SplitField on a view, kept inline in the reader's loops so that the line stays in
// registers from field to field.
[[gnu::always_inline]] inline float TakeField(std::string_view& line, char separator) {
    // Fast path, one pass: a plain number right in front of the separator (or filling the
    // line) is the whole head, so its value is the head's. Not for separators that a
    // plain number could contain.
    const bool separatorEndsNumbers =
        !((separator >= '0' && separator <= '9') || separator == '.' || separator == '-');
    double plain = 0.0;
    const std::size_t length = separatorEndsNumbers ? ConvertPlainDecimalPrefix(line, plain) : 0;
    if (length > 0 && (length == line.size() || line[length] == separator)) {
        if (length < line.size()) {
            line.remove_prefix(length + 1);
        }
        return static_cast<float>(plain);
    }
    const std::size_t p = line.find(separator);
    if (p == std::string_view::npos) {
        // No separator: the whole line converts and stays as it was.
        return static_cast<float>(ConvertNumber(line));
    }
    const std::string_view head = line.substr(0, p);
    line.remove_prefix(p + 1);
    return static_cast<float>(ConvertNumber(head));
}

struct Reading {
    TextFile file;
    long lineNumber;
    MeshReport* report;
    MeshSectionReport* section; // the section being read, when reporting
};

bool IsKeyword(std::string_view line) {
    return line == "#vert" || line == "#norm" || line == "#tri" || line == "#uv";
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A line that a person probably meant as a keyword: one but for case, surrounding
// blanks or carriage returns, or a byte-order mark in front.
bool LooksLikeKeyword(std::string_view line) {
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (line.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        line.remove_prefix(BYTE_ORDER_MARK.size());
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && isBlank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && isBlank(line.back())) {
        line.remove_suffix(1);
    }
    for (std::string_view keyword : {"#vert", "#norm", "#tri", "#uv"}) {
        if (line.size() == keyword.size()) {
            bool same = true;
            for (std::size_t i = 0; i < line.size() && same; i++) {
                same = LowerAscii(line[i]) == keyword[i];
            }
            if (same) {
                return true;
            }
        }
    }
    return false;
}

void Warn(Reading& reading, MeshWarningKind kind, long line, double value = 0.0, long detail = 0) {
    reading.report->warnings.push_back(MeshWarning{kind, line, value, detail});
}

// The line that could be a keyword: read only while characters remain.
std::string_view TakeKeywordLine(Reading& reading) {
    reading.lineNumber++;
    if (reading.report) {
        reading.report->linesRead++;
    }
    return ReadLineView(reading.file);
}

// A count or record line: read without the remaining-characters test, so past the
// end of the file it is an empty line.
std::string_view TakeSectionLine(Reading& reading) {
    reading.lineNumber++;
    if (!reading.report) {
        return ReadLineView(reading.file);
    }
    const bool fromFile = CharactersRemain(reading.file);
    const std::string_view line = ReadLineView(reading.file);
    if (fromFile) {
        reading.report->linesRead++;
    }
    if (IsKeyword(line)) {
        Warn(reading, MeshWarningKind::KeywordReadAsRecord, reading.lineNumber);
    }
    return line;
}

// Notes one record of the current section.
void CountRecord(Reading& reading, bool fromFile) {
    reading.section->recordsRead++;
    if (fromFile) {
        reading.section->recordsFromFile++;
    }
}

std::string_view TakeRecordLine(Reading& reading) {
    if (!reading.report) {
        return TakeSectionLine(reading);
    }
    const bool fromFile = CharactersRemain(reading.file);
    CountRecord(reading, fromFile);
    return TakeSectionLine(reading);
}

void BeginSection(Reading& reading, std::string_view keyword) {
    if (reading.report) {
        // A second "#vert" or "#tri" throws away what the first one read.
        if (keyword == "#vert" || keyword == "#tri") {
            for (const MeshSectionReport& earlier : reading.report->sections) {
                if (earlier.keyword == keyword) {
                    Warn(reading, MeshWarningKind::SectionReplaced, reading.lineNumber, 0.0,
                         earlier.keywordLine);
                    break;
                }
            }
        }
        reading.report->sections.push_back(
            MeshSectionReport{std::string(keyword), reading.lineNumber, 0.0, 0, 0});
        reading.section = &reading.report->sections.back();
    }
}

void EndSection(Reading& reading) {
    if (reading.report && reading.section->recordsFromFile < reading.section->recordsRead) {
        Warn(reading, MeshWarningKind::SectionCutShort, reading.section->keywordLine,
             static_cast<double>(reading.section->recordsFromFile), reading.section->recordsRead);
    }
}

void NoteCountLine(Reading& reading) {
    if (reading.report && !CharactersRemain(reading.file)) {
        Warn(reading, MeshWarningKind::CountLineMissing, reading.section->keywordLine);
    }
}

// The count line of a section: its first ";" field. A count that is negative, NaN,
// infinite or outside 32 bits has no meaning in the format and reads as 0 records.
std::int32_t TakeCount(Reading& reading) {
    NoteCountLine(reading);
    std::string_view line = TakeSectionLine(reading);
    const float field = TakeField(line, ';');
    std::int32_t count = 0;
    const bool usable = RoundToInt32(field, count) && count >= 0;
    if (!usable) {
        count = 0;
    }
    if (reading.report) {
        reading.section->countValue = field;
        if (!usable) {
            Warn(reading, MeshWarningKind::CountUnusable, reading.lineNumber, field);
        } else {
            if (static_cast<double>(count) != static_cast<double>(field)) {
                Warn(reading, MeshWarningKind::CountNotWhole, reading.lineNumber, field);
            }
            if (count > 65535) {
                Warn(reading, MeshWarningKind::CountAboveLimit, reading.lineNumber, count);
            }
        }
    }
    return count;
}

// Empties the slot after a failed allocation; its arrays are left to the process.
bool FailAllocation(Reading& reading, MeshSlot& mesh) {
    mesh = MeshSlot{};
    if (reading.report) {
        Warn(reading, MeshWarningKind::AllocationFailed, reading.lineNumber);
    }
    return false;
}

// "#vert": the count, new arrays, then x, y, z of each record into both arrays.
// Only the low 16 bits of the count are read, so only they are allocated: the
// entries past them would never be used. Zeroed, so that normals and texture
// coordinates that no record reaches are 0 rather than whatever the heap held.
bool ReadVertexSection(Reading& reading, MeshSlot& mesh) {
    BeginSection(reading, "#vert");
    const std::int32_t count = TakeCount(reading);
    mesh.vertexCount = static_cast<std::uint16_t>(static_cast<std::uint32_t>(count) & 0xFFFFu);
    auto* vertices = static_cast<MeshVertex*>(std::calloc(mesh.vertexCount, sizeof(MeshVertex)));
    auto* restPositions = static_cast<float*>(std::calloc(mesh.vertexCount, 3 * sizeof(float)));
    if (mesh.vertexCount > 0 && (vertices == nullptr || restPositions == nullptr)) {
        std::free(vertices);
        std::free(restPositions);
        return FailAllocation(reading, mesh);
    }
    mesh.vertices = vertices;
    mesh.restPositions = restPositions;
    for (std::uint32_t i = 0; i < mesh.vertexCount; i++) {
        std::string_view line = TakeRecordLine(reading);
        MeshVertex& vertex = mesh.vertices[i];
        float* rest = mesh.restPositions + 3 * std::size_t{i};
        vertex.x = TakeField(line, ';');
        rest[0] = vertex.x;
        vertex.y = TakeField(line, ';');
        rest[1] = vertex.y;
        vertex.z = TakeField(line, ';');
        rest[2] = vertex.z;
    }
    EndSection(reading);
    return true;
}

// "#norm" and "#uv": the count line is read and dropped; the records follow the
// vertex count as it stands when the section begins.
void NoteAttributeSection(Reading& reading, const MeshSlot& mesh) {
    if (!reading.report) {
        return;
    }
    if (mesh.vertexCount == 0) {
        Warn(reading, MeshWarningKind::SectionBeforeVertices, reading.section->keywordLine);
    } else if (reading.section->countValue != static_cast<double>(mesh.vertexCount)) {
        Warn(reading, MeshWarningKind::CountDiffersFromVertices, reading.section->keywordLine,
             reading.section->countValue, mesh.vertexCount);
    }
}

// The count of "#norm" and "#uv" is only converted; its value plays no part.
void TakeIgnoredCount(Reading& reading) {
    NoteCountLine(reading);
    std::string_view line = TakeSectionLine(reading);
    const float field = TakeField(line, ';');
    if (reading.report) {
        reading.section->countValue = field;
    }
}

void ReadNormalSection(Reading& reading, MeshSlot& mesh) {
    BeginSection(reading, "#norm");
    TakeIgnoredCount(reading);
    NoteAttributeSection(reading, mesh);
    const std::uint32_t records = mesh.vertexCount;
    for (std::uint32_t i = 0; i < records; i++) {
        std::string_view line = TakeRecordLine(reading);
        MeshVertex& vertex = mesh.vertices[i];
        vertex.nx = TakeField(line, ';');
        vertex.ny = TakeField(line, ';');
        vertex.nz = TakeField(line, ';');
    }
    EndSection(reading);
}

void ReadTextureSection(Reading& reading, MeshSlot& mesh) {
    BeginSection(reading, "#uv");
    TakeIgnoredCount(reading);
    NoteAttributeSection(reading, mesh);
    const std::uint32_t records = mesh.vertexCount;
    for (std::uint32_t i = 0; i < records; i++) {
        std::string_view line = TakeRecordLine(reading);
        MeshVertex& vertex = mesh.vertices[i];
        vertex.u = TakeField(line, ';');
        // Through double and then float gives the float subtraction's result (53 >= 2 * 24 + 2).
        vertex.v = static_cast<float>(1.0 - static_cast<double>(TakeField(line, ';')));
    }
    EndSection(reading);
}

std::uint16_t IndexFromField(float field) {
    // Whole numbers in range, as mesh files write their indices, need no rounding.
    if (field >= 0.0f && field <= 65535.0f) {
        const auto whole = static_cast<std::uint16_t>(field);
        if (static_cast<float>(whole) == field) {
            return whole;
        }
    }
    std::int32_t index = 0;
    if (!RoundToInt32(field, index)) {
        return NO_VERTEX;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(index) & 0xFFFFu);
}

// "#tri": the count, a new array, then per record k (dropped) and the indices a, b, c.
bool ReadTriangleSection(Reading& reading, MeshSlot& mesh) {
    BeginSection(reading, "#tri");
    const std::int32_t count = TakeCount(reading);
    mesh.triangleCount = static_cast<std::uint16_t>(static_cast<std::uint32_t>(count) & 0xFFFFu);
    auto* triangles = static_cast<std::uint16_t*>(std::malloc(std::size_t{mesh.triangleCount} * 6));
    if (mesh.triangleCount > 0 && triangles == nullptr) {
        return FailAllocation(reading, mesh);
    }
    mesh.triangles = triangles;
    for (std::uint32_t i = 0; i < mesh.triangleCount; i++) {
        std::string_view line = TakeRecordLine(reading);
        std::uint16_t* triangle = mesh.triangles + 3 * std::size_t{i};
        TakeField(line, ';');
        triangle[0] = IndexFromField(TakeField(line, ','));
        triangle[1] = IndexFromField(TakeField(line, ','));
        triangle[2] = IndexFromField(TakeField(line, ';'));
    }
    EndSection(reading);
    return true;
}

// Decided once, after loading, so that drawing never has to test an index: a slot
// whose triangles name vertices it does not have is not drawn.
void DecideDrawable(MeshSlot& mesh, Reading& reading, long triangleRecordLine) {
    mesh.notDrawable = false;
    if (mesh.triangleCount == 0) {
        return;
    }
    if (mesh.vertexCount == 0 || mesh.vertices == nullptr) {
        mesh.notDrawable = true;
        if (reading.report) {
            Warn(reading, MeshWarningKind::TrianglesWithoutVertices, triangleRecordLine, 0.0,
                 mesh.triangleCount);
        }
        return;
    }
    const std::size_t indexCount = 3 * std::size_t{mesh.triangleCount};
    for (std::size_t i = 0; i < indexCount; i++) {
        if (mesh.triangles[i] >= mesh.vertexCount) {
            mesh.notDrawable = true;
            if (!reading.report) {
                return;
            }
            Warn(reading, MeshWarningKind::IndexPastVertices,
                 triangleRecordLine + static_cast<long>(i / 3), mesh.triangles[i],
                 mesh.vertexCount);
        }
    }
}

} // namespace

float SplitFieldView(std::string_view& line, char separator) {
    return TakeField(line, separator);
}

float SplitField(std::string& line, char separator) {
    std::string_view view = line;
    const float value = SplitFieldView(view, separator);
    line.erase(0, line.size() - view.size());
    return value;
}

bool RoundToInt32(float value, std::int32_t& rounded) {
    const double x = value;
    // Far outside the 32-bit range, or NaN (which fails every comparison): no integer.
    if (!(x > -4294967296.0 && x < 4294967296.0)) {
        return false;
    }
    // floor by truncation, which is exact for every value in this range.
    std::int64_t nearest = static_cast<std::int64_t>(x);
    if (static_cast<double>(nearest) > x) {
        nearest--;
    }
    const double fraction = x - static_cast<double>(nearest);
    if (fraction > 0.5 || (fraction == 0.5 && (nearest & 1) != 0)) {
        nearest++;
    }
    if (nearest < INT32_MIN || nearest > INT32_MAX) {
        return false;
    }
    rounded = static_cast<std::int32_t>(nearest);
    return true;
}

void LoadMeshFromPath(const std::string& path, int slot, MeshReport* report) {
    // The table has records 0 to 3, and only 1 to 3 are meshes.
    if (slot < SLOT_BODY || slot > SLOT_FACE) {
        return;
    }
    MeshSlot& mesh = meshTable[slot];
    Reading reading{};
    reading.report = report;
    long triangleRecordLine = 0;
    const bool opened = OpenTextFile(reading.file, path);
    if (report) {
        report->opened = opened;
    }
    // The remaining-characters test comes only before a line that could be a keyword.
    while (CharactersRemain(reading.file)) {
        const std::string_view line = TakeKeywordLine(reading);
        bool goOn = true;
        if (line == "#vert") {
            goOn = ReadVertexSection(reading, mesh);
        } else if (line == "#norm") {
            ReadNormalSection(reading, mesh);
        } else if (line == "#tri") {
            triangleRecordLine = reading.lineNumber + 2;
            goOn = ReadTriangleSection(reading, mesh);
        } else if (line == "#uv") {
            ReadTextureSection(reading, mesh);
        } else if (report && LooksLikeKeyword(line)) {
            Warn(reading, MeshWarningKind::KeywordLookalike, reading.lineNumber);
        }
        if (!goOn) {
            break;
        }
    }
    CloseTextFile(reading.file);
    DecideDrawable(mesh, reading, triangleRecordLine);
}

void LoadMesh(const std::string& fileName, int slot) {
    LoadMeshFromPath(JoinPath(AssetDirectory(), fileName), slot, nullptr);
}
