// What the mesh reader reports about a file, worked out after the parse from a second walk
// over the lines, the sections the parse listed and the slot it left, so that the parse
// carries no report; and the reader's entry points that fill one (the checker's, not the
// program's).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/number.h"
#include "formats/text_file.h"
#include "mesh/mesh_parse.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"

namespace {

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
    // Most lines are told apart by their first byte.
    if (line.empty() || line.front() != '#') {
        return false;
    }
    while (!line.empty() && isBlank(line.back())) {
        line.remove_suffix(1);
    }
    for (std::string_view keyword :
         {MESH_KEYWORD_VERTICES, MESH_KEYWORD_NORMALS, MESH_KEYWORD_TRIANGLES, MESH_KEYWORD_UVS}) {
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

// The second walk over the text, line by line as the parse took it.
struct Review {
    TextFile& text;
    long lineNumber;
    MeshReport& report;
    long counts[32];                         // warnings of each kind so far
    long firstVertexLine, firstTriangleLine; // of the first such section, 0 before it
};

// Each kind of warning is kept this often; the rest are counted, so that a file of any
// length costs bounded memory.
constexpr long KEPT_PER_KIND = 1000;

void Warn(Review& review, MeshWarningKind kind, long line, double value = 0.0, long detail = 0) {
    long& count = review.counts[static_cast<int>(kind)];
    if (++count <= KEPT_PER_KIND) {
        review.report.warnings.push_back(MeshWarning{kind, line, value, detail, std::string()});
    }
}

// UTF-16 and UTF-32 text, told by its byte-order mark or by the zero bytes of ASCII
// letters: 16 or 32, 0 for neither.
int WideTextKind(std::string_view start, long& detail) {
    const auto at = [&](std::size_t i) {
        return i < start.size() ? static_cast<unsigned char>(start[i]) : -1;
    };
    detail = 0;
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        detail = WIDE_WITH_MARK;
        return 32;
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        detail = WIDE_WITH_MARK | WIDE_BIG_ENDIAN;
        return 32;
    }
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) {
        detail = WIDE_WITH_MARK | (at(0) == 0xFE ? WIDE_BIG_ENDIAN : 0);
        return 16;
    }
    if (at(0) > 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) {
        return 32;
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) > 0) {
        detail = WIDE_BIG_ENDIAN;
        return 32;
    }
    if (at(0) > 0 && at(1) == 0 && at(2) > 0 && at(3) == 0) {
        return 16;
    }
    if (at(0) == 0 && at(1) > 0 && at(2) == 0 && at(3) > 0) {
        detail = WIDE_BIG_ENDIAN;
        return 16;
    }
    return 0;
}

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

bool BeginsWithMark(const Review& review, std::string_view line) {
    const std::string_view start =
        review.text.lineCondensed ? std::string_view(review.text.condensedStart) : line;
    return start.substr(0, UTF8_MARK.size()) == UTF8_MARK;
}

// A piece of a line shown in a note: at most 24 bytes, each byte that is not printable
// ASCII written as \xNN.
std::string Quote(std::string_view text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 24; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out + (text.size() > 24 ? "...\"" : "\"");
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// What a note says once as many as are kept have been made: counting it is all that is left.
constexpr const char* NOT_WORDED = "odd";

// Why a field does not read as the number it seems to hold, or "" when it does: the
// number conversion says how much of it it reads. Without words, NOT_WORDED instead.
std::string FieldOddity(std::string_view head, int field, bool words) {
    while (!head.empty() && IsBlank(head.front())) {
        head.remove_prefix(1);
    }
    while (!head.empty() && IsBlank(head.back())) {
        head.remove_suffix(1);
    }
    const auto name = [&] { return "field " + std::to_string(field); };
    const bool hex = head.size() >= 2 && head[0] == '0' && (head[1] == 'x' || head[1] == 'X');
    const std::size_t length = head.empty() || hex ? 0 : NumberTextLength(head);
    if (!words) {
        return head.empty() || hex || length < head.size() ? NOT_WORDED : "";
    }
    if (head.empty()) {
        return name() + " is empty and reads as 0";
    }
    if (hex) {
        return name() + ", " + Quote(head) + ", reads as 0: \"0x\" numbers are not read";
    }
    if (length == 0) {
        return name() + ", " + Quote(head) + ", is not a number and reads as 0";
    }
    if (length < head.size()) {
        return name() + ", " + Quote(head) + ", reads as " + Quote(head.substr(0, length));
    }
    return "";
}

// A count or record line read with these separators, field after field as the reader
// takes them: why it reads differently from what it seems to say, or "" (without words,
// NOT_WORDED for why).
std::string RecordOddity(std::string_view line, std::string_view separators, bool triangle,
                         bool words) {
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
                if (!words) {
                    return NOT_WORDED;
                }
                return "field " + std::to_string(field) + " has no \"" + separators[i] +
                       "\" after it, so the fields after it read the same text again";
            }
            head = rest;
            rest = {};
        } else {
            head = rest.substr(0, p);
            rest.remove_prefix(p + 1);
        }
        std::string oddity = FieldOddity(head, field, words);
        if (!oddity.empty()) {
            return oddity;
        }
    }
    if (rest.find_first_of("0123456789") != std::string_view::npos) {
        if (!words) {
            return NOT_WORDED;
        }
        return "the text after the last field, " + Quote(rest) + ", is ignored";
    }
    return "";
}

// A line outside every section that looks like a record: a number first, and a
// separator. Of a line too long to hold, start is its condensed start and separators its
// condensed form, which keeps its first separator.
bool LooksLikeRecord(std::string_view start, std::string_view separators) {
    std::size_t i = 0;
    while (i < start.size() && start[i] == ' ') {
        i++;
    }
    return i < start.size() &&
           ((start[i] >= '0' && start[i] <= '9') || start[i] == '-' || start[i] == '.') &&
           separators.find_first_of(";,") != std::string_view::npos;
}

std::string_view SeparatorsOf(const std::string& keyword) {
    if (keyword == MESH_KEYWORD_UVS) {
        return ";;";
    }
    if (keyword == MESH_KEYWORD_TRIANGLES) {
        return ";,,;";
    }
    return ";;;";
}

// A note on one line, kept apart from the warnings (and bounded as they are).
void Note(Review& review, MeshWarningKind kind, std::string text) {
    long& count = review.counts[static_cast<int>(kind)];
    if (++count <= KEPT_PER_KIND) {
        review.report.lineNotes.push_back(
            MeshWarning{kind, review.lineNumber, 0.0, 0, std::move(text)});
    }
}

// A count or record line, not a keyword: how its fields read.
void NoteOddLine(Review& review, std::string_view line, std::string_view separators, bool triangle,
                 MeshWarningKind kind) {
    // Past the notes kept of a kind, an odd line is only counted: no words are made for it.
    const bool kept =
        review.counts[static_cast<int>(kind)] < KEPT_PER_KIND && !review.report.notesWithoutWords;
    std::string oddity = RecordOddity(line, separators, triangle, kept);
    if (!oddity.empty()) {
        Note(review, kind, std::move(oddity));
    }
}

std::string_view TakeLine(Review& review) {
    review.lineNumber++;
    return ReadLineView(review.text);
}

// A count or record line: whether it is a keyword, which the reader takes for a record
// there; a byte-order mark in front is named. The line stays in line.
bool TakeKeywordLine(Review& review, std::string_view& line) {
    line = TakeLine(review);
    if (BeginsWithMark(review, line)) {
        Warn(review, MeshWarningKind::ByteOrderMark, review.lineNumber);
    }
    return !review.text.lineCondensed && IsMeshKeyword(line);
}

// A line outside every section, which the reader drops.
void ReviewIgnoredLine(Review& review, std::string_view line) {
    const std::string_view whole = line;
    std::string_view start = line;
    // Of a line too long to hold, its start and whether only blanks follow it.
    if (review.text.lineCondensed) {
        start = review.text.condensedStart;
        line = review.text.condensedRestBlank ? start : "";
    }
    // A keyword but for a mark in front says so in its value (1).
    const bool mark = BeginsWithMark(review, line);
    if (LooksLikeKeyword(line)) {
        Warn(review, MeshWarningKind::KeywordLookalike, review.lineNumber, mark ? 1.0 : 0.0);
    } else if (mark) {
        Warn(review, MeshWarningKind::ByteOrderMark, review.lineNumber);
    }
    if (LooksLikeRecord(start, whole)) {
        Note(review, MeshWarningKind::DroppedRecord, std::string());
    }
    if (start.substr(0, EMPTY_ON_PURPOSE_MARK.size()) == EMPTY_ON_PURPOSE_MARK) {
        review.report.emptyOnPurpose = true;
    }
}

// The count of "#vert" and "#tri", which decides how many records are read.
void ReviewCount(Review& review, const MeshSectionReport& section) {
    const float field = static_cast<float>(section.countValue);
    std::int32_t count = 0;
    if (!RoundToInt32(field, count) || count < 0) {
        Warn(review, MeshWarningKind::CountUnusable, review.lineNumber, field);
        return;
    }
    if (static_cast<double>(count) != static_cast<double>(field)) {
        Warn(review, MeshWarningKind::CountNotWhole, review.lineNumber, field);
    }
    if (count > static_cast<std::int32_t>(MESH_RECORD_LIMIT)) {
        Warn(review, MeshWarningKind::CountAboveLimit, review.lineNumber, count);
    }
}

// One section, from its keyword line (already taken) to its last record.
void ReviewSection(Review& review, MeshSectionReport& section) {
    const bool counted =
        section.keyword == MESH_KEYWORD_VERTICES || section.keyword == MESH_KEYWORD_TRIANGLES;
    if (counted) {
        // A second "#vert" or "#tri" throws away what the first one read.
        long& first = section.keyword == MESH_KEYWORD_VERTICES ? review.firstVertexLine
                                                               : review.firstTriangleLine;
        if (first > 0) {
            Warn(review, MeshWarningKind::SectionReplaced, section.keywordLine, 0.0, first);
        } else {
            first = section.keywordLine;
        }
    }
    const bool countInFile = CharactersRemain(review.text);
    if (!countInFile) {
        Warn(review, MeshWarningKind::CountLineMissing, section.keywordLine);
    }
    std::string_view line;
    const bool countIsKeyword = TakeKeywordLine(review, line);
    if (countIsKeyword) {
        Warn(review, MeshWarningKind::KeywordReadAsRecord, review.lineNumber);
    } else if (countInFile) {
        NoteOddLine(review, line, ";", false, MeshWarningKind::OddCount);
    }
    if (counted) {
        ReviewCount(review, section);
        if (section.allocationFailed) {
            Warn(review, MeshWarningKind::AllocationFailed, review.lineNumber);
            return;
        }
    } else if (section.recordsRead == 0) {
        // "#norm" and "#uv" read one record per vertex there is when they begin.
        Warn(review, MeshWarningKind::SectionBeforeVertices, section.keywordLine);
    } else if (section.countValue != static_cast<double>(section.recordsRead)) {
        Warn(review, MeshWarningKind::CountDiffersFromVertices, section.keywordLine,
             section.countValue, section.recordsRead);
    }
    section.recordsFromFile = 0;
    const std::string_view separators = SeparatorsOf(section.keyword);
    const bool triangle = section.keyword == MESH_KEYWORD_TRIANGLES;
    while (section.recordsFromFile < section.recordsRead && CharactersRemain(review.text)) {
        section.recordsFromFile++;
        // A keyword line taken as a record has a warning of its own.
        if (TakeKeywordLine(review, line)) {
            Warn(review, MeshWarningKind::KeywordReadAsRecord, review.lineNumber);
        } else {
            NoteOddLine(review, line, separators, triangle, MeshWarningKind::OddRecord);
        }
    }
    // Past the end the records are empty lines.
    review.lineNumber += section.recordsRead - section.recordsFromFile;
    if (section.recordsFromFile < section.recordsRead) {
        Warn(review, MeshWarningKind::SectionCutShort, section.keywordLine,
             static_cast<double>(section.recordsFromFile), section.recordsRead);
    }
}

// Indices are checked on the slot as loaded, against the records of the last "#tri":
// recordsToCheck of them, those it read from the text when the report lists it (the
// rest are (0, 0, 0), which vertex 0 answers once there are vertices), or all.
void ReviewIndices(Review& review, const MeshSlot& mesh, long triangleRecordLine,
                   std::uint32_t recordsToCheck) {
    if (mesh.triangleCount == 0) {
        return;
    }
    if (mesh.vertexCount == 0 || mesh.vertices == nullptr) {
        Warn(review, MeshWarningKind::TrianglesWithoutVertices, triangleRecordLine, 0.0,
             mesh.triangleCount);
        return;
    }
    const std::size_t indexCount =
        3 * std::size_t{std::min<std::uint32_t>(recordsToCheck, mesh.triangleCount)};
    for (std::size_t i = 0; i < indexCount; i++) {
        if (mesh.triangles[i] >= mesh.vertexCount) {
            Warn(review, MeshWarningKind::IndexPastVertices,
                 triangleRecordLine + static_cast<long>(i / 3), mesh.triangles[i],
                 mesh.vertexCount);
        }
    }
}

} // namespace

void ReviewMesh(TextFile& text, const MeshSlot& mesh, MeshReport& report) {
    Review review{text, 0, report, {}, 0, 0};
    long wideDetail = 0;
    if (const int wide = WideTextKind(PeekText(text, 4), wideDetail)) {
        Warn(review, MeshWarningKind::WideText, 1, wide, wideDetail);
    }
    long triangleRecordLine = 0;
    // The records of the last "#tri" that came from the text; of an array from before
    // this read, or from a section the report could not keep, all.
    std::uint32_t triangleRecordsToCheck = MESH_RECORD_LIMIT;
    bool stopped = false;
    for (std::size_t k = 0; k < report.sections.size(); k++) {
        MeshSectionReport& section = report.sections[k];
        while (review.lineNumber + 1 < section.keywordLine) {
            ReviewIgnoredLine(review, TakeLine(review));
        }
        TakeLine(review);
        if (section.keyword == MESH_KEYWORD_TRIANGLES) {
            triangleRecordLine = section.keywordLine + 2;
        }
        ReviewSection(review, section);
        if (section.keyword == MESH_KEYWORD_TRIANGLES) {
            triangleRecordsToCheck = static_cast<std::uint32_t>(section.recordsFromFile);
        }
        stopped = section.allocationFailed;
    }
    // After a failed allocation the parse read no further. Past the sections the report
    // could keep, the lines are only counted.
    while (!stopped && CharactersRemain(review.text)) {
        const std::string_view line = TakeLine(review);
        if (report.sectionsOmitted == 0) {
            ReviewIgnoredLine(review, line);
        }
    }
    report.linesRead = static_cast<long>(text.linesRead);
    if (report.sectionsOmitted > 0) {
        triangleRecordsToCheck = MESH_RECORD_LIMIT;
    }
    ReviewIndices(review, mesh, triangleRecordLine, triangleRecordsToCheck);
    for (int kind = 0; kind < 32; kind++) {
        if (review.counts[kind] > KEPT_PER_KIND) {
            // At the last line, as every warning has a line.
            report.warnings.push_back(
                MeshWarning{MeshWarningKind::WarningsOmitted, std::max(1L, report.linesRead),
                            double(review.counts[kind] - KEPT_PER_KIND), kind, std::string()});
        }
    }
}

void LoadMeshFromBytes(std::span<const std::uint8_t> bytes, int slot, MeshReport* report) {
    // The table has records 0 to 3, and only 1 to 3 are meshes.
    if (slot < SLOT_BODY || slot > SLOT_FACE) {
        return;
    }
    LoadMeshFromBytes(bytes, meshTable[slot], report);
}

void LoadMeshFromBytes(std::span<const std::uint8_t> bytes, MeshSlot& mesh, MeshReport* report) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    TextFile text{};
    OpenTextView(text, view);
    ReadMeshTextInto(text, mesh, report);
    if (report) {
        report->opened = true;
        report->fileKind = FileKind::Regular;
        report->content = ContentOf(view.substr(0, CONTENT_START_BYTES));
        OpenTextView(text, view);
        ReviewMesh(text, mesh, *report);
    }
}

void LoadMeshFromPath(const std::string& path, int slot, MeshReport* report) {
    if (slot < SLOT_BODY || slot > SLOT_FACE) {
        return;
    }
    LoadMeshFromPath(path, meshTable[slot], report);
}

void LoadMeshFromPath(const std::string& path, MeshSlot& mesh, MeshReport* report) {
    TextFile text{};
    // A file that cannot be read reads as one without lines: the slot stays as it was.
    const bool opened = OpenTextFile(text, path);
    const FileKind kind = text.source.kind;
    const int openError = text.source.error;
    ReadMeshTextInto(text, mesh, report);
    if (report) {
        report->opened = opened;
        report->fileKind = kind;
        report->systemError = openError;
        // The report's walk reads the file a second time, in chunks as the first; when it
        // cannot (its buffer cannot be had again), the report says why instead of walking
        // no lines.
        if (opened && !OpenTextFile(text, path)) {
            report->opened = false;
            report->fileKind = text.source.kind;
            report->systemError = text.source.error;
            return;
        }
        if (opened) {
            report->content = ContentOf(PeekText(text, CONTENT_START_BYTES));
        }
        ReviewMesh(text, mesh, *report);
        // A read that fails ends the file for the reader; the walk met it as the parse did.
        if (text.failed) {
            report->readFailed = true;
            report->systemError = text.source.error;
        }
        CloseTextFile(text);
    }
}
