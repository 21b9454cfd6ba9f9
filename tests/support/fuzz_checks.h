// What must hold of the readers for any input: the checks that the fuzzers make on every
// input, and that the corpus test makes again on every input the corpus keeps.
// Each returns nullptr when everything holds, or what did not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>
#include <malloc.h>

#include "formats/bit_cast.h"
#include "formats/image.h"
#include "formats/number.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"

// A check's own loops over every index or pixel are left out of the fuzzers' coverage
// tracing, which would otherwise cost more than the reading they check.
// Loops over memory whose size has been checked go unchecked by the sanitizers as well,
// so that the compiler makes them vector loops: checked, the checks of an input with
// 65535 records cost more than reading it. (memcmp would be checked by the sanitizer's
// interceptor and handed to libFuzzer as a comparison to learn from.)
#if defined(__clang__)
#define FUZZ_CHECK_NOT_TRACED __attribute__((no_sanitize("coverage")))
#define FUZZ_CHECK_UNCHECKED __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define FUZZ_CHECK_NOT_TRACED
#define FUZZ_CHECK_UNCHECKED
#endif

namespace fuzzchecks {

// The value the BMP checks fill their 256 x 256 buffer with.
constexpr std::uint32_t SENTINEL = 0x5A3C1E0F;
constexpr int BUFFER_SIZE = 256;

// The largest of count indices, over every one of them.
FUZZ_CHECK_UNCHECKED inline std::uint16_t LargestIndex(const std::uint16_t* indices,
                                                       std::size_t count) {
    std::uint16_t largest = 0;
    for (std::size_t i = 0; i < count; i++) {
        largest = indices[i] > largest ? indices[i] : largest;
    }
    return largest;
}

// The slot never holds a count larger than its arrays, and the drawable decision
// matches its indices.
FUZZ_CHECK_NOT_TRACED inline const char* CheckSlot(const MeshSlot& mesh) {
    if (mesh.vertexCount > 0) {
        if (mesh.vertices == nullptr || mesh.restPositions == nullptr) {
            return "vertices counted but no arrays";
        }
        if (malloc_usable_size(mesh.vertices) < mesh.vertexCount * sizeof(MeshVertex) ||
            malloc_usable_size(mesh.restPositions) < mesh.vertexCount * 3 * sizeof(float)) {
            return "vertex arrays smaller than the count";
        }
    }
    bool indexPast = false;
    if (mesh.triangleCount > 0) {
        if (mesh.triangles == nullptr) {
            return "triangles counted but no array";
        }
        if (malloc_usable_size(mesh.triangles) < mesh.triangleCount * 6u) {
            return "triangle array smaller than the count";
        }
        indexPast =
            mesh.vertexCount == 0 ||
            LargestIndex(mesh.triangles, 3 * std::size_t{mesh.triangleCount}) >= mesh.vertexCount;
    }
    if (mesh.notDrawable != (mesh.triangleCount > 0 && indexPast)) {
        return "drawable decision does not match the indices";
    }
    return nullptr;
}

// A digest of the bytes (FNV-1a), for the checks that a fuzzer makes on a sample of its
// inputs: the same input is always in the sample or out of it.
FUZZ_CHECK_NOT_TRACED inline std::uint32_t InputHash(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

inline void FreeSlot(MeshSlot& mesh) {
    FreeMeshSlot(mesh);
}

// Lines as the reader counts them, found with memchr rather than a traced loop.
inline long LinesIn(std::span<const std::uint8_t> bytes) {
    long lines = 0;
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    while (at < end) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        lines++;
        at = feed ? static_cast<const std::uint8_t*>(feed) + 1 : end;
    }
    return lines;
}

// The bytes read into the body slot as the program reads its meshes, without a report:
// what must hold of the slot. The slot starts and ends empty: the reader frees the arrays
// of a replaced "#vert" or "#tri" itself, so freeing the slot frees every block it took.
inline const char* CheckMeshInput(std::span<const std::uint8_t> bytes) {
    LoadMeshFromBytes(bytes, SLOT_BODY, nullptr);
    const char* failed = CheckSlot(meshTable[SLOT_BODY]);
    FreeSlot(meshTable[SLOT_BODY]);
    return failed;
}

// Whether count bytes at a and b are the same.
FUZZ_CHECK_UNCHECKED inline bool SameBytes(const void* a, const void* b, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(a);
    const auto* q = static_cast<const std::uint8_t*>(b);
    std::uint8_t differs = 0;
    for (std::size_t i = 0; i < count; i++) {
        differs |= p[i] ^ q[i];
    }
    return differs == 0;
}

// Two slots hold the same mesh: counts, the drawable decision and every array byte. The
// arrays are as large as their counts (CheckSlot).
FUZZ_CHECK_UNCHECKED inline const char* SlotsDiffer(const MeshSlot& a, const MeshSlot& b) {
    if (a.vertexCount != b.vertexCount || a.triangleCount != b.triangleCount ||
        a.notDrawable != b.notDrawable) {
        return "the slots' counts or drawable decisions differ";
    }
    // Normals and texture coordinates that no record reached hold what the heap held.
    for (std::size_t i = 0; i < a.vertexCount; i++) {
        const MeshVertex& p = a.vertices[i];
        const MeshVertex& q = b.vertices[i];
        if (BitCast<std::uint32_t>(p.x) != BitCast<std::uint32_t>(q.x) ||
            BitCast<std::uint32_t>(p.y) != BitCast<std::uint32_t>(q.y) ||
            BitCast<std::uint32_t>(p.z) != BitCast<std::uint32_t>(q.z)) {
            return "the slots' positions differ";
        }
    }
    if (!SameBytes(a.restPositions, b.restPositions, 12 * std::size_t{a.vertexCount})) {
        return "the slots' rest positions differ";
    }
    if (!SameBytes(a.triangles, b.triangles, 6 * std::size_t{a.triangleCount})) {
        return "the slots' triangles differ";
    }
    return nullptr;
}

// The bytes read into the body slot with a report, as scene-check reads them: what must
// hold of the slot and the report, and the slot is the one the program reads without a
// report (into the hair slot). Both slots start and end empty.
inline const char* CheckMeshReportInput(std::span<const std::uint8_t> bytes) {
    MeshReport report{};
    // What decides a note is read as ever; its words are the scene-check fuzzer's to try.
    report.notesWithoutWords = true;
    LoadMeshFromBytes(bytes, SLOT_BODY, &report);
    LoadMeshFromBytes(bytes, SLOT_HAIR, nullptr);
    const char* failed = CheckSlot(meshTable[SLOT_BODY]);
    if (failed == nullptr) {
        failed = SlotsDiffer(meshTable[SLOT_BODY], meshTable[SLOT_HAIR]);
    }
    if (failed == nullptr &&
        (!report.opened || report.linesRead < 0 || report.linesRead > LinesIn(bytes))) {
        failed = "report: lines read";
    }
    long previousLine = 0;
    for (const MeshSectionReport& section : report.sections) {
        if (failed == nullptr &&
            (section.keywordLine <= previousLine || section.keywordLine > report.linesRead ||
             section.recordsFromFile < 0 || section.recordsFromFile > section.recordsRead ||
             section.recordsRead > 65535)) {
            failed = "report: a section's lines or records";
        }
        previousLine = section.keywordLine + 1 + section.recordsRead;
    }
    for (const MeshWarning& warning : report.warnings) {
        if (failed == nullptr && warning.line < 1) {
            failed = "report: a warning without a line";
        }
    }
    FreeSlot(meshTable[SLOT_BODY]);
    FreeSlot(meshTable[SLOT_HAIR]);
    return failed;
}

inline bool SameWarnings(const std::vector<MeshWarning>& a, const std::vector<MeshWarning>& b,
                         bool texts) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); i++) {
        if (a[i].kind != b[i].kind || a[i].line != b[i].line ||
            BitCast<std::uint64_t>(a[i].value) != BitCast<std::uint64_t>(b[i].value) ||
            a[i].detail != b[i].detail || (texts && a[i].text != b[i].text)) {
            return false;
        }
    }
    return true;
}

// Two reports of the same mesh say the same: sections by name, line, count and records,
// every warning, and a note on the same lines. The note's words quote the line's text, of
// which a line too long to hold keeps only the condensed form: noteTexts compares them too.
inline const char* ReportsDiffer(const MeshReport& a, const MeshReport& b, bool noteTexts) {
    if (a.opened != b.opened || a.linesRead != b.linesRead || a.droppedLines != b.droppedLines ||
        a.sectionsOmitted != b.sectionsOmitted || a.sections.size() != b.sections.size()) {
        return "the reports' lines or sections differ";
    }
    for (std::size_t i = 0; i < a.sections.size(); i++) {
        const MeshSectionReport& p = a.sections[i];
        const MeshSectionReport& q = b.sections[i];
        if (p.keyword != q.keyword) {
            return "the reports name a section differently";
        }
        if (p.keywordLine != q.keywordLine ||
            BitCast<std::uint64_t>(p.countValue) != BitCast<std::uint64_t>(q.countValue) ||
            p.recordsRead != q.recordsRead || p.recordsFromFile != q.recordsFromFile ||
            p.allocationFailed != q.allocationFailed) {
            return "the reports' sections differ";
        }
    }
    if (!SameWarnings(a.warnings, b.warnings, true)) {
        return "the reports' warnings differ";
    }
    if (!SameWarnings(a.lineNotes, b.lineNotes, noteTexts)) {
        return "the reports' notes on lines differ";
    }
    return nullptr;
}

// The padding that makes a line too long for the text buffer: spaces, which change no
// field where they stand (a tab would: "&H1" reads as 1, and tab first as 0).
constexpr std::size_t LONG_PAD = (std::size_t(1) << 20) + 17;

// The bytes with some of their lines made longer than the text buffer, read alike: the
// blanks go right after separators (in front of a field, where the number conversion
// skips them) and at the end of the line, before its terminator. Keyword lines stay as
// they are, and so do lines that end in a carriage return, and the first four bytes, by
// which the checker tells wide text. Which lines and places are
// padded follows from the bytes, so that an input always gives the same file.
inline std::string PadLinesPastTheBuffer(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::uint32_t hash = InputHash(bytes);
    std::string out;
    std::size_t padded = 0;
    std::size_t start = 0;
    for (std::size_t index = 0; start < text.size() || (start == 0 && index == 0); index++) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(start, end - start);
        const std::uint32_t pick =
            (hash >> (index % 29)) ^ static_cast<std::uint32_t>(index * 40503u);
        const bool keyword = line == "#vert" || line == "#norm" || line == "#tri" || line == "#uv";
        const bool endsInReturn = !line.empty() && line.back() == '\r';
        // At most three lines of a file, so that a file stays a few megabytes.
        if (keyword || padded == 3 || (pick % 3 != 0 && index > 0)) {
            out += line;
        } else {
            padded++;
            std::size_t separators = 0;
            for (const char c : line) {
                out += c;
                if ((c == ';' || c == ',') && ((pick >> (separators++ % 16)) & 1) != 0 &&
                    out.size() >= 4) {
                    out.append(LONG_PAD, ' ');
                }
            }
            if (!endsInReturn && (separators == 0 || ((pick >> 20) & 1) != 0) && out.size() >= 4) {
                out.append(LONG_PAD, ' ');
            }
        }
        if (feed == std::string_view::npos) {
            break;
        }
        out += '\n';
        start = feed + 1;
    }
    return out;
}

// The bytes with some lines padded past the text buffer (PadLinesPastTheBuffer), written
// to the file at path and read from there with a report, into the hair slot: the same
// slot and report as the bytes read from memory into the body slot. Both slots are
// emptied again. When a report differs, says in words what each said (to stderr).
inline const char* CheckLongLinesInput(std::span<const std::uint8_t> bytes,
                                       const std::string& path) {
    const std::string padded = PadLinesPastTheBuffer(bytes);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written =
        out != nullptr && std::fwrite(padded.data(), 1, padded.size(), out) == padded.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        return "cannot write the padded file";
    }
    MeshReport fromBytes{}, fromFile{};
    LoadMeshFromBytes(bytes, SLOT_BODY, &fromBytes);
    LoadMeshFromPath(path, SLOT_HAIR, &fromFile);
    const char* failed = SlotsDiffer(meshTable[SLOT_BODY], meshTable[SLOT_HAIR]);
    if (failed == nullptr) {
        failed = ReportsDiffer(fromBytes, fromFile, false);
        for (const MeshReport* report : {&fromBytes, &fromFile}) {
            if (failed == nullptr) {
                break;
            }
            std::fprintf(stderr, "%s:\n",
                         report == &fromBytes ? "from the bytes" : "from the file");
            for (const std::vector<MeshWarning>* list : {&report->warnings, &report->lineNotes}) {
                for (const MeshWarning& w : *list) {
                    std::fprintf(stderr, "  kind %d, line %ld, value %g, detail %ld %s\n",
                                 static_cast<int>(w.kind), w.line, w.value, w.detail,
                                 w.text.c_str());
                }
            }
        }
    }
    FreeSlot(meshTable[SLOT_BODY]);
    FreeSlot(meshTable[SLOT_HAIR]);
    return failed;
}

// A row of SENTINEL to restore with: memcpy checks a whole range at once under
// AddressSanitizer, where a loop would check every pixel.
inline const std::uint32_t* SentinelRow() {
    static std::uint32_t row[BUFFER_SIZE];
    static const bool filled = (std::fill_n(row, BUFFER_SIZE, SENTINEL), true);
    (void)filled;
    return row;
}

// Whether pixels [from, to) of a row of the buffer, which lies wholly inside it, all hold
// SENTINEL: every input has the whole buffer compared.
FUZZ_CHECK_UNCHECKED inline bool RowIsSentinel(const std::uint32_t* row, int from, int to) {
    std::uint32_t differs = 0;
    for (int x = from; x < to; x++) {
        differs |= row[x] ^ SENTINEL;
    }
    return differs == 0;
}

// The bytes decoded into image, a 256 x 256 buffer of SENTINEL as the program's: a
// refused file leaves the buffer untouched, a read one changes only the pixels that its
// report says it stored, and the report agrees with the result. The buffer is put back
// to SENTINEL before this returns.
inline const char* CheckBmpInput(std::span<const std::uint8_t> bytes, ImageBuffer* image) {
    BmpReport report{};
    const int result = LoadBmpFromBytes(bytes, image, &report);
    const char* failed = nullptr;
    const bool stored = result == BMP_LOADED || result == BMP_TRUNCATED;
    const std::int64_t rows = report.height < 0 ? -report.height : report.height;
    if (result < BMP_LOADED || result > BMP_TRUNCATED || result == BMP_CANNOT_OPEN) {
        failed = "a result that bytes cannot have";
    } else if (report.result != result || !report.opened || report.fileSize != bytes.size() ||
               (report.problem == BmpProblem::None) != (result == BMP_LOADED)) {
        failed = "report: result, problem or size";
    } else if (!stored && (report.rowsStored != 0 || report.columnsStored != 0)) {
        failed = "report: pixels stored from a refused file";
    } else if (stored && (!report.headerRead || report.width <= 0 || rows == 0 ||
                          report.rowsInFile < 0 || report.rowsInFile > rows ||
                          (result == BMP_TRUNCATED) != (report.bytesMissing > 0) ||
                          report.columnsStored < 0 || report.columnsStored > BUFFER_SIZE ||
                          report.firstRowStored < 0 || report.rowsStored < 0 ||
                          report.firstRowStored + report.rowsStored > BUFFER_SIZE ||
                          report.rowsStored > report.rowsInFile ||
                          report.paletteEntries >
                              (report.bitsPerPixel <= 8 ? 1u << report.bitsPerPixel : 0u))) {
        failed = "report: header or stored area";
    }
    // Everything outside the stored rectangle is as it was.
    const int firstRow = report.firstRowStored;
    const int endRow = report.firstRowStored + report.rowsStored;
    for (int y = 0; y < BUFFER_SIZE; ++y) {
        std::uint32_t* row = image->pixels + y * BUFFER_SIZE;
        const bool inside = y >= firstRow && y < endRow;
        if (!RowIsSentinel(row, inside ? report.columnsStored : 0, BUFFER_SIZE) &&
            failed == nullptr) {
            failed = "a pixel outside the reported area changed";
        }
        if (inside) {
            std::memcpy(row, SentinelRow(), sizeof(std::uint32_t) * report.columnsStored);
        }
    }
    return failed;
}

inline bool SameBmpReport(const BmpReport& a, const BmpReport& b) {
    return a.opened == b.opened && a.fileSize == b.fileSize && a.headerRead == b.headerRead &&
           a.headerSize == b.headerSize && a.dataOffset == b.dataOffset && a.width == b.width &&
           a.height == b.height && a.planes == b.planes && a.bitsPerPixel == b.bitsPerPixel &&
           a.compression == b.compression && a.coloursUsed == b.coloursUsed &&
           a.paletteEntries == b.paletteEntries && a.topDown == b.topDown && a.result == b.result &&
           a.problem == b.problem && a.rowsInFile == b.rowsInFile &&
           a.bytesMissing == b.bytesMissing && a.columnsStored == b.columnsStored &&
           a.firstRowStored == b.firstRowStored && a.rowsStored == b.rowsStored;
}

// The file at path, which holds bytes, read through the file reader's window: the same
// result, report and pixels as the bytes decoded from memory. Both buffers are 256 x 256
// of SENTINEL, and are put back to it before this returns.
inline const char* CheckBmpFileAgrees(std::span<const std::uint8_t> bytes, const std::string& path,
                                      ImageBuffer* fromBytes, ImageBuffer* fromFile) {
    BmpReport bytesReport{}, fileReport{};
    const int bytesResult = LoadBmpFromBytes(bytes, fromBytes, &bytesReport);
    const int fileResult = LoadBmpFromPath(path, fromFile, &fileReport);
    const char* failed = nullptr;
    if (bytesResult != fileResult || !SameBmpReport(bytesReport, fileReport)) {
        failed = "the file's result or report differs from the bytes'";
    }
    const std::size_t rowBytes = sizeof(std::uint32_t) * BUFFER_SIZE;
    for (int y = 0; y < BUFFER_SIZE; ++y) {
        std::uint32_t* a = fromBytes->pixels + y * BUFFER_SIZE;
        std::uint32_t* b = fromFile->pixels + y * BUFFER_SIZE;
        if (std::memcmp(a, b, rowBytes) != 0 && failed == nullptr) {
            failed = "the file's pixels differ from the bytes'";
        }
        std::memcpy(a, SentinelRow(), rowBytes);
        std::memcpy(b, SentinelRow(), rowBytes);
    }
    return failed;
}

inline bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Texts on which our reading and strtod's must agree: a decimal number after white space
// and a sign, without the forms that differ on purpose (&-integers, "0x", d exponents)
// or that strtod alone knows (hex floats, inf, nan).
inline bool ComparableWithStrtod(std::string_view text) {
    if (text.find_first_of("&xXdD") != std::string_view::npos) {
        return false;
    }
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        i++;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        i++;
    }
    return i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

// ConvertNumber and SplitField: the plain decimal forms agree bit for bit with the C
// library's correctly rounded strtod, and the view form of SplitField with the string form.
inline const char* CheckNumberInput(std::span<const std::uint8_t> bytes) {
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const double value = ConvertNumber(text);

    if (ComparableWithStrtod(text)) {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        // strtod stops at a NUL byte, and so does our reading, which takes NUL as text.
        const double expected = strtod_l(text.c_str(), nullptr, cLocale);
        if (BitCast<std::uint64_t>(value) != BitCast<std::uint64_t>(expected)) {
            return "ConvertNumber differs from strtod";
        }
    }

    double plain = 0.0;
    const std::size_t plainLength = ConvertPlainDecimalPrefix(text, plain);
    if (plainLength > text.size()) {
        return "plain prefix longer than the text";
    }
    if (plainLength > 0) {
        // The plain prefix on its own reads the same through the full conversion.
        const double full = ConvertNumber(std::string_view(text).substr(0, plainLength));
        if (BitCast<std::uint64_t>(plain) != BitCast<std::uint64_t>(full)) {
            return "plain prefix differs from the full conversion";
        }
    }

    // Field by field, the view form and the string form of SplitField agree.
    if (!text.empty()) {
        const char separators[] = {';', ',', text[0]};
        for (char separator : separators) {
            std::string line = text.substr(1);
            std::string_view view = std::string_view(text).substr(1);
            for (int field = 0; field < 4; field++) {
                const float fromString = SplitField(line, separator);
                const float fromView = SplitFieldView(view, separator);
                if (BitCast<std::uint32_t>(fromString) != BitCast<std::uint32_t>(fromView) ||
                    line != view) {
                    return "SplitField on a string and on a view differ";
                }
            }
        }
    }
    return nullptr;
}

} // namespace fuzzchecks
