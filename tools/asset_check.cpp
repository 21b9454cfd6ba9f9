// scene-check's checks: each asset file through the program's own readers, then what
// start-up makes of the six together (shared picture buffer, scaling, drawing).
#include "tools/asset_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mesh/mesh_table.h"
#include "platform/exe_dir.h"
#include "platform/file_read.h"
#include "platform/number.h"
#include "platform/text_file.h"

namespace {

constexpr const char* PART_NAMES[4] = {"", "body", "hair", "face"};
constexpr const char* MESH_FILES[4] = {"", "pop_body.x", "pop_hair.x", "pop_face.x"};
constexpr const char* PICTURE_FILES[4] = {"", "pop_body.bmp", "pop_hair.bmp", "pop_face.bmp"};
// The texture sizes start-up gives the three pictures, and the buffer they share.
constexpr int DECLARED_SIZE[4] = {0, 256, 128, 128};
constexpr int BUFFER_SIZE = 256;
// How far a normal's length may be from 1 before it is worth a word.
constexpr double NORMAL_TOLERANCE = 1e-3;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// A piece of a file shown in a message: at most 24 bytes, each byte that is not
// printable ASCII written as \xNN.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 24; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += Format("\\x%02X", c);
        }
    }
    return out + (text.size() > 24 ? "...\"" : "\"");
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Add(std::vector<Finding>& findings, Severity severity, long line, std::string kind,
         std::string text) {
    // A run of lines alike is one finding.
    if (!findings.empty() && line > 0) {
        Finding& last = findings.back();
        if (last.kind == kind && last.text == text && last.lastLine + 1 == line) {
            last.lastLine = line;
            return;
        }
    }
    findings.push_back(Finding{severity, line, line, std::move(kind), std::move(text)});
}

// --- meshes --------------------------------------------------------------------------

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
        return Format("the count %.0f is above 65535; only its low 16 bits are kept, so %ld "
                      "records are read",
                      w.value, static_cast<long>(static_cast<long long>(w.value) & 0xFFFF));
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
    }
    return "";
}

bool IsDigit(char c, int base) {
    if (base == 16) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return c >= '0' && c < static_cast<char>('0' + base);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Why a field does not read as the number it seems to hold, or "" when it does.
std::string FieldOddity(std::string_view head, int field) {
    while (!head.empty() && IsBlank(head.front())) {
        head.remove_prefix(1);
    }
    while (!head.empty() && IsBlank(head.back())) {
        head.remove_suffix(1);
    }
    if (head.empty()) {
        return Format("field %d is empty and reads as 0", field);
    }
    if (head.size() >= 2 && head[0] == '0' && (head[1] == 'x' || head[1] == 'X')) {
        return Format("field %d, %s, reads as 0: \"0x\" numbers are not read", field,
                      Quote(head).c_str());
    }
    const std::size_t length = NumberTextLength(head);
    if (length == 0) {
        return Format("field %d, %s, is not a number and reads as 0", field, Quote(head).c_str());
    }
    if (length < head.size()) {
        return Format("field %d, %s, reads as %s", field, Quote(head).c_str(),
                      Quote(head.substr(0, length)).c_str());
    }
    return "";
}

// A count or record line read with these separators, field after field as the reader
// takes them: why it reads differently from what it seems to say, or "".
std::string RecordOddity(std::string_view line, std::string_view separators, bool triangle) {
    std::string_view rest = line;
    for (std::size_t i = 0; i < separators.size(); i++) {
        const int field = static_cast<int>(i) + 1;
        const bool last = i + 1 == separators.size();
        const std::size_t p = rest.find(separators[i]);
        std::string_view head;
        if (p == std::string_view::npos) {
            // A triangle line may leave out its leading field: the indices then read
            // from the whole line.
            if (triangle && i == 0) {
                continue;
            }
            if (!last) {
                return Format("field %d has no \"%c\" after it, so the fields after it read "
                              "the same text again",
                              field, separators[i]);
            }
            head = rest;
            rest = {};
        } else {
            head = rest.substr(0, p);
            rest.remove_prefix(p + 1);
        }
        std::string oddity = FieldOddity(head, field);
        if (!oddity.empty()) {
            return oddity;
        }
    }
    if (rest.find_first_of("0123456789") != std::string_view::npos) {
        return Format("the text after the last field, %s, is ignored", Quote(rest).c_str());
    }
    return "";
}

// A line outside every section that looks like a record: a number and a separator.
bool LooksLikeRecord(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') {
        i++;
    }
    return i < line.size() && (IsDigit(line[i], 10) || line[i] == '-' || line[i] == '.') &&
           line.find_first_of(";,") != std::string_view::npos;
}

std::string_view SeparatorsOf(const std::string& keyword) {
    if (keyword == "#uv") {
        return ";;";
    }
    if (keyword == "#tri") {
        return ";,,;";
    }
    return ";;;";
}

// A line outside every section, which the reader drops.
void CheckDroppedLine(std::string_view line, long lineNumber, std::vector<Finding>& findings) {
    if (LooksLikeRecord(line)) {
        Add(findings, Severity::Problem, lineNumber, "dropped-record",
            "looks like a record but belongs to no section, so it is ignored");
    }
}

// Count lines, record lines and dropped lines, walked as the reader took them.
void CheckMeshLines(TextFile& text, const MeshReport& report, std::vector<Finding>& findings) {
    long lineNumber = 0;
    bool stopped = false;
    for (const MeshSectionReport& section : report.sections) {
        while (lineNumber + 1 < section.keywordLine) {
            lineNumber++;
            CheckDroppedLine(ReadLineView(text), lineNumber, findings);
        }
        lineNumber++;
        ReadLineView(text); // the keyword line
        if (!CharactersRemain(text)) {
            break;
        }
        lineNumber++;
        const std::string_view countLine = ReadLineView(text);
        const std::string countOddity = (!text.lineCondensed && IsMeshKeyword(countLine))
                                            ? ""
                                            : RecordOddity(countLine, ";", false);
        if (!countOddity.empty()) {
            Add(findings, Severity::Problem, lineNumber, "odd-count",
                "the count line reads differently from what it says: " + countOddity);
        }
        stopped = section.allocationFailed;
        for (long i = 0; i < section.recordsFromFile; i++) {
            lineNumber++;
            const std::string_view line = ReadLineView(text);
            // A keyword line taken as a record has a warning of its own.
            const std::string oddity =
                !text.lineCondensed && IsMeshKeyword(line)
                    ? ""
                    : RecordOddity(line, SeparatorsOf(section.keyword), section.keyword == "#tri");
            if (!oddity.empty()) {
                Add(findings, Severity::Problem, lineNumber, "odd-record",
                    "the record reads differently from what it says: " + oddity);
            }
        }
    }
    while (!stopped && CharactersRemain(text)) {
        lineNumber++;
        CheckDroppedLine(ReadLineView(text), lineNumber, findings);
    }
}

// The last section of this keyword after the last "#vert": the one whose values the
// vertices hold. Null when there is none.
const MeshSectionReport* Holding(const MeshReport& report, const char* keyword) {
    const MeshSectionReport* found = nullptr;
    for (const MeshSectionReport& section : report.sections) {
        if (section.keyword == "#vert") {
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
    const MeshSectionReport* normals = Holding(report, "#norm");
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
    const MeshSectionReport* coordinates = Holding(report, "#uv");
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

void EmptySlot(int slot) {
    MeshSlot& mesh = meshTable[slot];
    std::free(mesh.vertices);
    std::free(mesh.restPositions);
    std::free(mesh.triangles);
    mesh = MeshSlot{};
}

// What stood at a path instead of a regular file, in a figure maker's words; "" for a
// regular file.
std::string KindWords(FileKind kind) {
    switch (kind) {
    case FileKind::Directory:
        return "is a directory";
    case FileKind::Fifo:
        return "is a FIFO (a named pipe)";
    case FileKind::Device:
        return "is a device";
    case FileKind::Socket:
        return "is a socket";
    case FileKind::LoopingLink:
        return "is a symbolic link that loops";
    default:
        return "";
    }
}

// The finding for a file that was not read: a missing file, or something else there.
void AddNotRead(FileCheck& check, const char* outcome) {
    const std::string words = KindWords(check.fileKind);
    if (words.empty()) {
        Add(check.findings, Severity::Problem, 0, "cannot-open",
            std::string("cannot be opened or read: ") + outcome);
    } else {
        Add(check.findings, Severity::Problem, 0, "not-a-file",
            words +
                ", not a file: the program reads only regular files and takes it for a "
                "missing one, so " +
                outcome);
    }
}

// Reads one mesh into the slot as LoadMesh does and says what came of it; the slot is
// left filled. The mesh comes as bytes, or, with bytes null, from its path in chunks.
FileCheck CheckMesh(const std::string& path, const std::vector<std::uint8_t>* bytes, FileKind kind,
                    int slot) {
    FileCheck check{};
    check.path = path;
    check.name = FileNameOf(path);
    check.kind = AssetKind::Mesh;
    check.fileKind = kind;
    EmptySlot(slot);
    if (bytes != nullptr) {
        LoadMeshFromBytes(*bytes, slot, &check.mesh);
    } else if (kind == FileKind::Regular) {
        LoadMeshFromPath(path, slot, &check.mesh);
        check.fileKind = check.mesh.fileKind;
    }
    check.opened = (bytes != nullptr || kind == FileKind::Regular) && check.mesh.opened;
    if (!check.opened) {
        if (check.fileKind == FileKind::Regular) {
            check.fileKind = FileKind::Unreadable;
        }
        AddNotRead(check, "the program leaves this part out");
        return check;
    }
    const MeshSlot& mesh = meshTable[slot];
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
    if (check.mesh.sections.empty()) {
        Add(check.findings, Severity::Problem, 0, "no-sections",
            "no \"#vert\", \"#norm\", \"#uv\" or \"#tri\" line: nothing is read from the file");
    }
    // Warnings and the line checks, in the order of the file.
    std::vector<Finding> lines;
    for (const MeshWarning& w : check.mesh.warnings) {
        Add(lines, Severity::Problem, w.line, WarningKindName(w.kind), WarningText(check.mesh, w));
    }
    TextFile text{};
    if (bytes != nullptr) {
        OpenTextView(text,
                     std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    } else {
        OpenTextFile(text, path);
    }
    CheckMeshLines(text, check.mesh, lines);
    CloseTextFile(text);
    CheckVertexValues(mesh, check.mesh, lines);
    std::stable_sort(lines.begin(), lines.end(), EarlierLine);
    check.findings.insert(check.findings.end(), lines.begin(), lines.end());
    return check;
}

// --- pictures ------------------------------------------------------------------------

std::string CompressionName(std::uint32_t compression) {
    switch (compression) {
    case 0:
        return "no compression";
    case 1:
        return "run-length compressed (8-bit)";
    case 2:
        return "run-length compressed (4-bit)";
    case 3:
        return "bit-field masks";
    case 4:
        return "JPEG inside";
    case 5:
        return "PNG inside";
    case 6:
        return "bit-field masks with alpha";
    default:
        return Format("compression %u", compression);
    }
}

std::string ProblemText(const BmpReport& r) {
    switch (r.problem) {
    case BmpProblem::None:
    case BmpProblem::CannotOpen:
        return "";
    case BmpProblem::NotBmp:
        return "is not a BMP file (it does not begin with \"BM\")";
    case BmpProblem::HeaderCutShort:
        return "ends inside its headers";
    case BmpProblem::HeaderSizeUnsupported:
        return Format("has an information header of %u bytes; the program reads 12, 40, 56, "
                      "108 and 124",
                      r.headerSize);
    case BmpProblem::TooManyPlanes:
        return Format("declares %u planes; a BMP has one", r.planes);
    case BmpProblem::WidthNotPositive:
        return Format("has the width %lld; it must be above 0", static_cast<long long>(r.width));
    case BmpProblem::HeightZero:
        return "has the height 0";
    case BmpProblem::BitDepthUnsupported:
        return Format("has %u bits per pixel; the program reads 1, 4, 8, 16, 24 and 32",
                      r.bitsPerPixel);
    case BmpProblem::CompressionUnsupported:
        return "is " + CompressionName(r.compression) +
               ", which the program does not read; save it uncompressed";
    case BmpProblem::BitFieldsAtDepth:
        return Format("has bit-field masks at %u bits per pixel; masks go with 16 and 32",
                      r.bitsPerPixel);
    case BmpProblem::MasksCutShort:
        return "ends inside its bit-field masks";
    case BmpProblem::PixelDataCutShort:
        return "";
    }
    return "";
}

bool IsPowerOfTwo(std::int64_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Reads one picture into the shared buffer as LoadTextures does and says what came of it:
// from bytes, or, with bytes null, from its path.
FileCheck CheckPicture(const std::string& path, const std::vector<std::uint8_t>* bytes,
                       FileKind kind, ImageBuffer* image, int declaredWidth, int declaredHeight) {
    FileCheck check{};
    check.path = path;
    check.name = FileNameOf(path);
    check.kind = AssetKind::Picture;
    check.fileKind = kind;
    check.declaredWidth = declaredWidth;
    check.declaredHeight = declaredHeight;
    if (bytes != nullptr) {
        LoadBmpFromBytes(*bytes, image, &check.picture);
    } else if (kind == FileKind::Regular) {
        LoadBmpFromPath(path, image, &check.picture);
    }
    check.opened = (bytes != nullptr || kind == FileKind::Regular) &&
                   check.picture.problem != BmpProblem::CannotOpen;
    if (!check.opened) {
        check.picture = BmpReport{};
        check.picture.problem = BmpProblem::CannotOpen;
        check.picture.result = BMP_CANNOT_OPEN;
        if (check.fileKind == FileKind::Regular) {
            check.fileKind = FileKind::Unreadable;
        }
        AddNotRead(check, "the texture keeps what was there before");
        return check;
    }
    const BmpReport& r = check.picture;
    if (r.problem == BmpProblem::PixelDataCutShort) {
        const std::int64_t rows = r.height < 0 ? -r.height : r.height;
        Add(check.findings, Severity::Problem, 0, "cut-short",
            Format("is cut short: %lld of its %lld rows are complete, %llu bytes are missing; "
                   "the missing rows keep what was there before (the %s rows)",
                   static_cast<long long>(r.rowsInFile), static_cast<long long>(rows),
                   static_cast<unsigned long long>(r.bytesMissing), r.topDown ? "bottom" : "top"));
    } else if (r.problem != BmpProblem::None) {
        Add(check.findings, Severity::Problem, 0, "refused",
            ProblemText(r) + ": it is not read, and the texture keeps what was there before");
        return check;
    }
    if (declaredWidth > 0) {
        if (r.width < declaredWidth || (r.height < 0 ? -r.height : r.height) < declaredHeight) {
            Add(check.findings, Severity::Problem, 0, "smaller-than-texture",
                Format("is smaller than its %d x %d texture: the rest of the texture keeps what "
                       "was there before",
                       declaredWidth, declaredHeight));
        }
        if (r.width > declaredWidth || (r.height < 0 ? -r.height : r.height) > declaredHeight) {
            Add(check.findings, Severity::Problem, 0, "larger-than-texture",
                Format("is larger than its %d x %d texture: only its top-left %d x %d corner is "
                       "used; nothing is scaled",
                       declaredWidth, declaredHeight, declaredWidth, declaredHeight));
        }
    }
    const std::int64_t height = r.height < 0 ? -r.height : r.height;
    if (!IsPowerOfTwo(r.width) || !IsPowerOfTwo(height)) {
        Add(check.findings, Severity::Note, 0, "not-power-of-two",
            Format("%lld x %lld is not a power of two each way; textures are, so the picture "
                   "cannot fill one exactly",
                   static_cast<long long>(r.width), static_cast<long long>(height)));
    }
    return check;
}

// --- the scene -----------------------------------------------------------------------

// Who wrote the pixels of a slot's texture area when its texture is made, counted by
// the slot of the picture (0 for the buffer's initial magenta). Each picture wrote
// columns 0 to columnsStored - 1 of its stored rows, over what the ones before it wrote.
using TextureSources = long[4][4];

void CountTextureSources(int slot, const BmpReport (&stored)[4], TextureSources& sources) {
    const int size = DECLARED_SIZE[slot];
    for (int y = 0; y < size; y++) {
        int covered = 0; // columns already taken by a later picture
        for (int k = slot; k >= SLOT_BODY; k--) {
            const BmpReport& r = stored[k];
            if (y >= r.firstRowStored && y < r.firstRowStored + r.rowsStored) {
                const int columns = std::min(r.columnsStored, size);
                if (columns > covered) {
                    sources[slot][k] += columns - covered;
                    covered = columns;
                }
            }
        }
        sources[slot][0] += size - covered;
    }
}

// What a part's texture shows.
void DescribeTexture(int slot, const TextureSources& sources, PartOutcome& part) {
    const int size = DECLARED_SIZE[slot];
    const long* counts = sources[slot];
    const long total = static_cast<long>(size) * size;
    if (counts[slot] == total) {
        return;
    }
    std::string shows;
    for (int from = 0; from <= 3; from++) {
        if (from == slot || counts[from] == 0) {
            continue;
        }
        const std::string what =
            from == 0 ? "uniform magenta" : Format("what %s left", PICTURE_FILES[from]);
        shows += (shows.empty() ? "" : ", ") +
                 (counts[from] == total
                      ? what
                      : Format("%s in %.0f%% of it", what.c_str(), 100.0 * counts[from] / total));
    }
    Add(part.findings, Severity::Problem, 0, "texture-not-its-picture",
        Format("its texture shows %s%s, because %s did not cover it", shows.c_str(),
               counts[slot] > 0 ? Format(" (the rest is %s)", PICTURE_FILES[slot]).c_str() : "",
               PICTURE_FILES[slot]));
}

void DescribeParts(CheckResult& result, const TextureSources& sources) {
    // The scaling stops at the first empty slot: the parts after it stay in file units.
    int firstEmpty = 4;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE && firstEmpty == 4; slot++) {
        if (meshTable[slot].vertexCount == 0 || meshTable[slot].vertices == nullptr) {
            firstEmpty = slot;
        }
    }
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        const MeshSlot& mesh = meshTable[slot];
        PartOutcome part{PART_NAMES[slot], false, {}};
        const FileCheck& file = result.files[2 * (slot - 1)];
        if (!file.opened) {
            const std::string words = KindWords(file.fileKind);
            Add(part.findings, Severity::Problem, 0, "left-out",
                Format("left out: %s %s", MESH_FILES[slot],
                       words.empty() ? "is missing" : words.c_str()));
        } else if (mesh.notDrawable) {
            Add(part.findings, Severity::Problem, 0, "left-out",
                Format("left out: the triangles of %s name vertices it does not have",
                       MESH_FILES[slot]));
        } else if (mesh.triangleCount == 0) {
            Add(part.findings, Severity::Problem, 0, "left-out",
                Format("left out: %s has no triangles", MESH_FILES[slot]));
        } else {
            part.drawn = true;
            if (slot > firstEmpty) {
                Add(part.findings, Severity::Problem, 0, "not-scaled",
                    Format("drawn unscaled, in file units, because the %s mesh is empty: about "
                           "3.3 times too large and far above the figure, often out of view",
                           PART_NAMES[firstEmpty]));
            }
            DescribeTexture(slot, sources, part);
        }
        result.parts.push_back(std::move(part));
    }
}

void CountFindings(const std::vector<Finding>& findings, CheckResult& result) {
    for (const Finding& f : findings) {
        (f.severity == Severity::Problem ? result.problems : result.notes)++;
    }
}

void CountFindings(CheckResult& result) {
    result.problems = result.notes = 0;
    for (const FileCheck& file : result.files) {
        CountFindings(file.findings, result);
    }
    for (const PartOutcome& part : result.parts) {
        CountFindings(part.findings, result);
    }
}

// What stands at a path, asked as the program's file layer asks it.
FileKind KindAt(const std::string& path) {
    OpenedFile file{};
    OpenFileForReading(path, file);
    CloseFile(file);
    return file.kind;
}

// --- output --------------------------------------------------------------------------

// Each kind of finding is shown this often per file, then only counted.
constexpr int SHOWN_PER_KIND = 10;

std::string LinesOf(const Finding& f) {
    if (f.line <= 0) {
        return "";
    }
    return f.lastLine > f.line ? Format("lines %ld-%ld: ", f.line, f.lastLine)
                               : Format("line %ld: ", f.line);
}

void AppendFindings(std::string& out, const std::vector<Finding>& findings) {
    std::vector<std::pair<std::string, int>> shown;
    for (const Finding& f : findings) {
        std::size_t k = 0;
        while (k < shown.size() && shown[k].first != f.kind) {
            k++;
        }
        if (k == shown.size()) {
            shown.emplace_back(f.kind, 0);
        }
        if (shown[k].second++ < SHOWN_PER_KIND) {
            out += Format("  %s: ", f.severity == Severity::Problem ? "problem" : "note") +
                   LinesOf(f) + f.text + "\n";
        }
    }
    for (const auto& [kind, count] : shown) {
        if (count > SHOWN_PER_KIND) {
            out +=
                Format("  ... and %d more like that (%s)\n", count - SHOWN_PER_KIND, kind.c_str());
        }
    }
}

std::string PictureSummary(const BmpReport& r) {
    const std::int64_t height = r.height < 0 ? -r.height : r.height;
    std::string summary = Format("%lld x %lld, %u bits per pixel, %s, rows %s, %u-byte header",
                                 static_cast<long long>(r.width), static_cast<long long>(height),
                                 r.bitsPerPixel, CompressionName(r.compression).c_str(),
                                 r.topDown ? "top-down" : "bottom-up", r.headerSize);
    if (r.bitsPerPixel <= 8 && r.problem == BmpProblem::None) {
        summary += Format(", %u palette entries", r.paletteEntries);
    }
    return summary;
}

void AppendFile(std::string& out, const FileCheck& file) {
    if (file.kind == AssetKind::Mesh) {
        out += file.name;
        if (file.opened) {
            out +=
                Format(": %ld lines; %u vertices, %u triangles%s\n", file.mesh.linesRead,
                       file.vertexCount, file.triangleCount, file.notDrawable ? "; NOT DRAWN" : "");
            for (const MeshSectionReport& s : file.mesh.sections) {
                out += Format("  line %ld: \"%s\", count %.9g, %ld records read", s.keywordLine,
                              s.keyword.c_str(), s.countValue, s.recordsRead);
                if (s.recordsFromFile < s.recordsRead) {
                    out += Format(" (%ld of them from the file)", s.recordsFromFile);
                }
                out += "\n";
            }
            if (file.hasBox) {
                out += Format("  box in file units: x %.6g to %.6g, y %.6g to %.6g, z %.6g to "
                              "%.6g\n",
                              file.boxLow[0], file.boxHigh[0], file.boxLow[1], file.boxHigh[1],
                              file.boxLow[2], file.boxHigh[2]);
            }
        } else {
            out += "\n";
        }
    } else {
        out += file.name;
        out += file.opened && file.picture.headerRead ? ": " + PictureSummary(file.picture) : "";
        out += "\n";
    }
    AppendFindings(out, file.findings);
}

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; i++) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// A JSON string, always valid UTF-8: each byte that is not part of well-formed UTF-8
// becomes U+FFFD (the exact bytes of a path go beside it; see AppendJsonPath).
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        std::size_t length = Utf8SequenceLength(text);
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (length == 0) {
            out += "\\ufffd";
            length = 1;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += text[0];
        } else if (c < 0x20) {
            out += Format("\\u%04x", c);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

// "key":"path", and when the path is not UTF-8, "keyBytes":"its bytes in hexadecimal" as
// well, so that a script can recover the exact name.
void AppendJsonPath(std::string& out, const char* key, std::string_view path) {
    out += Format("\"%s\":", key);
    AppendJsonString(out, path);
    if (!IsUtf8(path)) {
        out += Format(",\"%sBytes\":\"", key);
        for (const char c : path) {
            out += Format("%02x", static_cast<unsigned char>(c));
        }
        out += '"';
    }
}

void AppendJsonFindings(std::string& out, const std::vector<Finding>& findings) {
    out += "[";
    for (std::size_t i = 0; i < findings.size(); i++) {
        const Finding& f = findings[i];
        out += i ? "," : "";
        out += "{\"severity\":";
        AppendJsonString(out, f.severity == Severity::Problem ? "problem" : "note");
        out += ",\"kind\":";
        AppendJsonString(out, f.kind);
        if (f.line > 0) {
            out += Format(",\"line\":%ld,\"lastLine\":%ld", f.line, f.lastLine);
        }
        out += ",\"message\":";
        AppendJsonString(out, f.text);
        out += "}";
    }
    out += "]";
}

// A number as JSON allows: finite, or null.
std::string JsonNumber(double value) {
    return std::isfinite(value) ? Format("%.9g", value) : "null";
}

// The bytes of a file given in memory, or null.
const std::vector<std::uint8_t>* BytesOf(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? &*bytes : nullptr;
}

// What stood at a file's path: as found when read from a folder; from memory, a file that
// is given is regular and one that is not is missing.
FileKind KindOf(const AssetBytes& assets, FileKind found,
                const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (assets.fromPaths) {
        return found;
    }
    return bytes ? FileKind::Regular : FileKind::Missing;
}

} // namespace

AssetBytes ReadAssetFolder(const std::string& folder) {
    AssetBytes assets{};
    assets.fromPaths = true;
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        assets.meshKinds[slot - 1] = KindAt(JoinPath(folder, MESH_FILES[slot]));
        assets.pictureKinds[slot - 1] = KindAt(JoinPath(folder, PICTURE_FILES[slot]));
    }
    return assets;
}

std::string FolderReportText(const std::string& folder) {
    return FormatText(CheckAssets(folder, ReadAssetFolder(folder)));
}

CheckResult CheckAssets(const std::string& folder, const AssetBytes& assets) {
    CheckResult result{};
    result.folderMode = true;
    result.folder = folder;
    // Pictures first, into one shared buffer, as LoadTextures reads them.
    ImageBuffer* image = CreateImage(BUFFER_SIZE, BUFFER_SIZE);
    std::vector<FileCheck> pictures;
    BmpReport stored[4] = {};
    TextureSources sources = {};
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        FileCheck check =
            CheckPicture(JoinPath(folder, PICTURE_FILES[slot]), BytesOf(assets.pictures[slot - 1]),
                         KindOf(assets, assets.pictureKinds[slot - 1], assets.pictures[slot - 1]),
                         image, DECLARED_SIZE[slot], DECLARED_SIZE[slot]);
        stored[slot] = check.picture;
        CountTextureSources(slot, stored, sources);
        pictures.push_back(std::move(check));
    }
    DestroyImage(image);
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        result.files.push_back(
            CheckMesh(JoinPath(folder, MESH_FILES[slot]), BytesOf(assets.meshes[slot - 1]),
                      KindOf(assets, assets.meshKinds[slot - 1], assets.meshes[slot - 1]), slot));
        result.files.push_back(std::move(pictures[slot - 1]));
    }
    DescribeParts(result, sources);
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
        EmptySlot(slot);
    }
    CountFindings(result);
    return result;
}

CheckResult CheckFiles(const std::vector<std::string>& paths) {
    CheckResult result{};
    ImageBuffer* image = CreateImage(BUFFER_SIZE, BUFFER_SIZE);
    for (const std::string& path : paths) {
        // Only the first two bytes are read here, to tell a picture by its "BM".
        OpenedFile file{};
        char start[2] = {0, 0};
        const bool opened = OpenFileForReading(path, file);
        const bool bmpStart =
            opened && ReadFileAt(file, 0, start, 2) == 2 && start[0] == 'B' && start[1] == 'M';
        CloseFile(file);
        const std::string name = FileNameOf(path);
        const bool meshName = name.size() >= 2 && name.compare(name.size() - 2, 2, ".x") == 0;
        const bool bmpName = name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
        if (!bmpName && (meshName || !bmpStart)) {
            result.files.push_back(CheckMesh(path, nullptr, file.kind, SLOT_BODY));
            EmptySlot(SLOT_BODY);
            continue;
        }
        // A picture named as one of the program's gets that file's texture size.
        int declared = 0;
        for (int slot = SLOT_BODY; slot <= SLOT_FACE; slot++) {
            declared = name == PICTURE_FILES[slot] ? DECLARED_SIZE[slot] : declared;
        }
        std::fill_n(image->pixels, BUFFER_SIZE * BUFFER_SIZE, NO_COLOUR_FILL);
        result.files.push_back(CheckPicture(path, nullptr, file.kind, image, declared, declared));
    }
    DestroyImage(image);
    CountFindings(result);
    return result;
}

std::string FormatText(const CheckResult& result) {
    std::string out;
    if (result.folderMode) {
        out += "scene-check: the six asset files in " + result.folder + "\n";
    }
    for (const FileCheck& file : result.files) {
        out += "\n";
        AppendFile(out, file);
    }
    if (result.folderMode) {
        out += "\nWhat the program will show:\n";
        for (const PartOutcome& part : result.parts) {
            std::vector<const Finding*> problems;
            for (const Finding& f : part.findings) {
                if (f.severity == Severity::Problem) {
                    problems.push_back(&f);
                }
            }
            out += "  " + part.part + ": " +
                   (problems.empty() ? "drawn in scene units with its own picture"
                                     : problems[0]->text) +
                   "\n";
            for (std::size_t i = 1; i < problems.size(); i++) {
                out += "        " + problems[i]->text + "\n";
            }
        }
    }
    out += "\n";
    if (result.problems == 0) {
        out += result.folderMode ? "Everything will look as intended.\n"
                                 : "Nothing in these files will look other than intended.\n";
        return out;
    }
    std::string named;
    for (const FileCheck& file : result.files) {
        bool problem = false;
        for (const Finding& f : file.findings) {
            problem = problem || f.severity == Severity::Problem;
        }
        if (problem) {
            named += (named.empty() ? "" : ", ") + file.name;
        }
    }
    out += Format("%d problem%s: ", result.problems, result.problems == 1 ? "" : "s");
    out += named.empty() ? "in how the files go together" : "in " + named;
    out += ".\n";
    return out;
}

std::string FormatJson(const CheckResult& result) {
    std::string out = "{";
    if (result.folderMode) {
        AppendJsonPath(out, "folder", result.folder);
        out += ",";
    }
    out += Format("\"clean\":%s,\"problems\":%d,\"notes\":%d,\"files\":[",
                  result.problems == 0 ? "true" : "false", result.problems, result.notes);
    for (std::size_t i = 0; i < result.files.size(); i++) {
        const FileCheck& file = result.files[i];
        out += i ? "," : "";
        out += "{";
        AppendJsonPath(out, "file", file.path);
        out += file.kind == AssetKind::Mesh ? ",\"kind\":\"mesh\"" : ",\"kind\":\"picture\"";
        out += Format(",\"opened\":%s", file.opened ? "true" : "false");
        if (file.kind == AssetKind::Mesh && file.opened) {
            out += Format(",\"lines\":%ld,\"vertices\":%u,\"triangles\":%u,\"drawable\":%s,"
                          "\"sections\":[",
                          file.mesh.linesRead, file.vertexCount, file.triangleCount,
                          file.notDrawable ? "false" : "true");
            for (std::size_t k = 0; k < file.mesh.sections.size(); k++) {
                const MeshSectionReport& s = file.mesh.sections[k];
                out += k ? "," : "";
                out += "{\"keyword\":";
                AppendJsonString(out, s.keyword);
                out += Format(",\"line\":%ld,\"count\":%s,\"records\":%ld,\"recordsFromFile\":%ld}",
                              s.keywordLine, JsonNumber(s.countValue).c_str(), s.recordsRead,
                              s.recordsFromFile);
            }
            out += "]";
            if (file.hasBox) {
                out += Format(
                    ",\"box\":{\"low\":[%s,%s,%s],\"high\":[%s,%s,%s]}",
                    JsonNumber(file.boxLow[0]).c_str(), JsonNumber(file.boxLow[1]).c_str(),
                    JsonNumber(file.boxLow[2]).c_str(), JsonNumber(file.boxHigh[0]).c_str(),
                    JsonNumber(file.boxHigh[1]).c_str(), JsonNumber(file.boxHigh[2]).c_str());
            }
        } else if (file.kind == AssetKind::Picture && file.opened) {
            const BmpReport& r = file.picture;
            out += Format(
                ",\"headerRead\":%s,\"headerSize\":%u,\"width\":%lld,\"height\":%lld,"
                "\"bitsPerPixel\":%u,\"compression\":%u,\"paletteEntries\":%u,"
                "\"rows\":\"%s\",\"completeRows\":%lld,\"bytesMissing\":%llu,"
                "\"read\":%s",
                r.headerRead ? "true" : "false", r.headerSize, static_cast<long long>(r.width),
                static_cast<long long>(r.height < 0 ? -r.height : r.height), r.bitsPerPixel,
                r.compression, r.paletteEntries, r.topDown ? "top-down" : "bottom-up",
                static_cast<long long>(r.rowsInFile),
                static_cast<unsigned long long>(r.bytesMissing),
                r.result == BMP_LOADED || r.result == BMP_TRUNCATED ? "true" : "false");
        }
        out += ",\"findings\":";
        AppendJsonFindings(out, file.findings);
        out += "}";
    }
    out += "]";
    if (result.folderMode) {
        out += ",\"parts\":[";
        for (std::size_t i = 0; i < result.parts.size(); i++) {
            const PartOutcome& part = result.parts[i];
            out += i ? "," : "";
            out += "{\"part\":";
            AppendJsonString(out, part.part);
            out += Format(",\"drawn\":%s,\"findings\":", part.drawn ? "true" : "false");
            AppendJsonFindings(out, part.findings);
            out += "}";
        }
        out += "]";
    }
    out += "}\n";
    return out;
}
