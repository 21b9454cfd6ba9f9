// The mesh file reader: one pass over the lines, sections filling the slot as they arrive.
// It reports nothing as it reads; a report, when asked for, lists the sections and is
// completed by ReviewMesh after the parse (mesh_report.cpp, which the program never links:
// nothing here calls into it).
#include "mesh/mesh_reader.h"

#include <cstdint>
#include <cstdlib>

#include "formats/number.h"
#include "formats/text_file.h"
#include "mesh/mesh_parse.h"
#include "mesh/mesh_table.h"
#include "platform/asset_dir.h"

namespace {

// An index that cannot be converted is stored as one that names no vertex (the vertices
// are numbered below the record limit), so the check after loading marks the slot as not
// drawable.
constexpr std::uint16_t NO_VERTEX = MESH_RECORD_LIMIT;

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

// The text being read and the number of the line last taken from it; lines past the
// end of the text count on, as empty ones. The two flags tell which of the slot's
// arrays this read allocated: a later section or a failed allocation frees them. Of the
// triangle array it allocated, trianglesFromText records came from the text; the rest
// are the zeros it was made with. Of the vertex arrays it allocated, only the first
// normalsWritten vertices can hold normals other than those zeros.
struct Reading {
    TextFile& text;
    long lineNumber;
    bool vertexArraysOurs;
    bool triangleArrayOurs;
    std::uint32_t trianglesFromText;
    std::uint32_t normalsWritten;
};

// The reader's own arrays go back to the heap and the slot is emptied, when an
// allocation fails: no slot keeps a count larger than its arrays.
void EmptySlot(Reading& reading, MeshSlot& mesh) {
    if (reading.vertexArraysOurs) {
        std::free(mesh.vertices);
        std::free(mesh.restPositions);
    }
    if (reading.triangleArrayOurs) {
        std::free(mesh.triangles);
    }
    reading.vertexArraysOurs = reading.triangleArrayOurs = false;
    mesh = MeshSlot{};
}

std::string_view TakeLine(Reading& reading) {
    reading.lineNumber++;
    return ReadLineView(reading.text);
}

// Past the end of the text every record line is empty and each of its fields reads 0:
// such records are not read one by one, the section stores their values at once.
std::uint32_t RecordsLeftPastEnd(Reading& reading, std::uint32_t read, std::uint32_t records) {
    reading.lineNumber += records - read;
    return records - read;
}

// The count line of a section: its first ";" field, as converted.
float TakeCountField(Reading& reading) {
    std::string_view line = TakeLine(reading);
    return TakeField(line, ';');
}

// A count that is negative, NaN, infinite or outside 32 bits has no meaning in the
// format and reads as 0 records. Only its low 16 bits are kept.
std::uint16_t RecordsFromCount(float field) {
    std::int32_t count = 0;
    if (!RoundToInt32(field, count) || count < 0) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(count) & 0xFFFFu);
}

// "#vert": the count, new arrays, then x, y, z of each record into both arrays.
// Only the low 16 bits of the count are read, so only they are allocated: the
// entries past them would never be used. Zeroed, so that normals and texture
// coordinates that no record reaches are 0 rather than whatever the heap held.
// A second "#vert" frees the arrays of the first: normals and texture coordinates read
// before it are lost with them. False when the arrays cannot be had: the slot is
// emptied and reading stops.
bool ReadVertexSection(Reading& reading, MeshSlot& mesh, MeshSectionReport& section) {
    const float countField = TakeCountField(reading);
    section.countValue = countField;
    mesh.vertexCount = RecordsFromCount(countField);
    auto* vertices = static_cast<MeshVertex*>(std::calloc(mesh.vertexCount, sizeof(MeshVertex)));
    auto* restPositions = static_cast<float*>(std::calloc(mesh.vertexCount, 3 * sizeof(float)));
    if (mesh.vertexCount > 0 && (vertices == nullptr || restPositions == nullptr)) {
        std::free(vertices);
        std::free(restPositions);
        EmptySlot(reading, mesh);
        section.allocationFailed = true;
        return false;
    }
    if (reading.vertexArraysOurs) {
        std::free(mesh.vertices);
        std::free(mesh.restPositions);
    }
    reading.vertexArraysOurs = true;
    reading.normalsWritten = 0;
    mesh.vertices = vertices;
    mesh.restPositions = restPositions;
    section.recordsRead = mesh.vertexCount;
    std::uint32_t i = 0;
    for (; i < mesh.vertexCount && CharactersRemain(reading.text); i++) {
        std::string_view line = TakeLine(reading);
        MeshVertex& vertex = mesh.vertices[i];
        float* rest = mesh.restPositions + 3 * std::size_t{i};
        vertex.x = TakeField(line, ';');
        rest[0] = vertex.x;
        vertex.y = TakeField(line, ';');
        rest[1] = vertex.y;
        vertex.z = TakeField(line, ';');
        rest[2] = vertex.z;
    }
    // The fresh arrays are zeroed: positions (0, 0, 0) are there already.
    RecordsLeftPastEnd(reading, i, mesh.vertexCount);
    return true;
}

// "#norm": the count is converted and dropped; the records follow the vertex count as
// it stands when the section begins.
void ReadNormalSection(Reading& reading, MeshSlot& mesh, MeshSectionReport& section) {
    section.countValue = TakeCountField(reading);
    section.recordsRead = mesh.vertexCount;
    std::uint32_t i = 0;
    for (; i < mesh.vertexCount && CharactersRemain(reading.text); i++) {
        std::string_view line = TakeLine(reading);
        MeshVertex& vertex = mesh.vertices[i];
        vertex.nx = TakeField(line, ';');
        vertex.ny = TakeField(line, ';');
        vertex.nz = TakeField(line, ';');
    }
    RecordsLeftPastEnd(reading, i, mesh.vertexCount);
    // Past the end the normals are 0: of arrays this read made, those no earlier "#norm"
    // wrote are 0 already.
    const std::uint32_t written =
        reading.vertexArraysOurs ? reading.normalsWritten : std::uint32_t{mesh.vertexCount};
    for (std::uint32_t k = i; k < written; k++) {
        mesh.vertices[k].nx = mesh.vertices[k].ny = mesh.vertices[k].nz = 0.0f;
    }
    reading.normalsWritten = i;
}

// "#uv": as "#norm", with u and 1 - v.
void ReadTextureSection(Reading& reading, MeshSlot& mesh, MeshSectionReport& section) {
    section.countValue = TakeCountField(reading);
    section.recordsRead = mesh.vertexCount;
    std::uint32_t i = 0;
    for (; i < mesh.vertexCount && CharactersRemain(reading.text); i++) {
        std::string_view line = TakeLine(reading);
        MeshVertex& vertex = mesh.vertices[i];
        vertex.u = TakeField(line, ';');
        // Through double and then float gives the float subtraction's result (53 >= 2 * 24 + 2).
        vertex.v = static_cast<float>(1.0 - static_cast<double>(TakeField(line, ';')));
    }
    RecordsLeftPastEnd(reading, i, mesh.vertexCount);
    for (; i < mesh.vertexCount; i++) {
        mesh.vertices[i].u = 0.0f;
        mesh.vertices[i].v = 1.0f; // 1 - 0
    }
}

std::uint16_t IndexFromField(float field) {
    // Whole numbers in range, as mesh files write their indices, need no rounding.
    if (field >= 0.0f && field <= static_cast<float>(MESH_RECORD_LIMIT)) {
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
// The array is zeroed, so that it holds nothing of what the heap held: the records past
// the end of the text are there already, as (0, 0, 0). A second "#tri" frees the first
// one's array.
bool ReadTriangleSection(Reading& reading, MeshSlot& mesh, MeshSectionReport& section) {
    const float countField = TakeCountField(reading);
    section.countValue = countField;
    mesh.triangleCount = RecordsFromCount(countField);
    auto* triangles = static_cast<std::uint16_t*>(std::calloc(mesh.triangleCount, 6));
    if (mesh.triangleCount > 0 && triangles == nullptr) {
        EmptySlot(reading, mesh);
        section.allocationFailed = true;
        return false;
    }
    if (reading.triangleArrayOurs) {
        std::free(mesh.triangles);
    }
    reading.triangleArrayOurs = true;
    mesh.triangles = triangles;
    section.recordsRead = mesh.triangleCount;
    std::uint32_t i = 0;
    for (; i < mesh.triangleCount && CharactersRemain(reading.text); i++) {
        std::string_view line = TakeLine(reading);
        std::uint16_t* triangle = mesh.triangles + 3 * std::size_t{i};
        TakeField(line, ';');
        triangle[0] = IndexFromField(TakeField(line, ','));
        triangle[1] = IndexFromField(TakeField(line, ','));
        triangle[2] = IndexFromField(TakeField(line, ';'));
    }
    reading.trianglesFromText = i;
    RecordsLeftPastEnd(reading, i, mesh.triangleCount);
    return true;
}

// Decided once, after loading, so that drawing never has to test an index: a slot
// whose triangles name vertices it does not have is not drawn. Of an array this read
// made, only the records from the text can: the rest are (0, 0, 0), and vertex 0 is
// there once there are vertices at all.
void DecideDrawable(const Reading& reading, MeshSlot& mesh) {
    mesh.notDrawable = false;
    if (mesh.triangleCount == 0) {
        return;
    }
    if (mesh.vertexCount == 0 || mesh.vertices == nullptr) {
        mesh.notDrawable = true;
        return;
    }
    const std::size_t indexCount =
        3 * std::size_t{reading.triangleArrayOurs ? reading.trianglesFromText : mesh.triangleCount};
    for (std::size_t i = 0; i < indexCount; i++) {
        if (mesh.triangles[i] >= mesh.vertexCount) {
            mesh.notDrawable = true;
            return;
        }
    }
}

} // namespace

bool IsMeshKeyword(std::string_view line) {
    // Most lines are told apart by their first byte.
    return !line.empty() && line.front() == '#' &&
           (line == MESH_KEYWORD_VERTICES || line == MESH_KEYWORD_NORMALS ||
            line == MESH_KEYWORD_TRIANGLES || line == MESH_KEYWORD_UVS);
}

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

// The one pass over the lines: sections fill the slot as they arrive.
void ReadMeshText(TextFile& text, int slot, MeshReport* report) {
    ReadMeshTextInto(text, meshTable[slot], report);
}

void ReadMeshTextInto(TextFile& text, MeshSlot& mesh, MeshReport* report) {
    Reading reading{text, 0, false, false, 0, 0};
    // The remaining-characters test comes only before a line that could be a keyword:
    // count and record lines are read without it, so past the end they are empty.
    while (CharactersRemain(reading.text)) {
        const std::string_view line = TakeLine(reading);
        MeshSectionReport section{std::string(), reading.lineNumber, 0.0, 0, 0, false};
        bool goOn = true;
        // A line too long to hold is never a keyword.
        if (reading.text.lineCondensed) {
            if (report) {
                report->droppedLines++;
            }
            continue;
        }
        // The keyword is kept before the section is read: its lines reuse the buffer
        // that line points into.
        if (IsMeshKeyword(line)) {
            section.keyword = line;
        }
        if (line == MESH_KEYWORD_VERTICES) {
            goOn = ReadVertexSection(reading, mesh, section);
        } else if (line == MESH_KEYWORD_NORMALS) {
            ReadNormalSection(reading, mesh, section);
        } else if (line == MESH_KEYWORD_TRIANGLES) {
            goOn = ReadTriangleSection(reading, mesh, section);
        } else if (line == MESH_KEYWORD_UVS) {
            ReadTextureSection(reading, mesh, section);
        } else {
            if (report) {
                report->droppedLines++; // any other line is dropped
            }
            continue;
        }
        // A report keeps so many sections; of more it counts the rest.
        if (report && report->sections.size() < MAX_SECTIONS_KEPT) {
            report->sections.push_back(std::move(section));
        } else if (report) {
            report->sectionsOmitted++;
        }
        if (!goOn) {
            break;
        }
    }
    CloseTextFile(reading.text);
    DecideDrawable(reading, mesh);
}

void LoadMesh(const std::string& fileName, int slot) {
    if (slot < SLOT_BODY || slot > SLOT_FACE) {
        return;
    }
    // A file that cannot be read reads as one without lines: the slot stays as it was.
    TextFile text{};
    OpenTextFile(text, JoinPath(AssetDirectory(), fileName));
    ReadMeshText(text, slot, nullptr);
}
