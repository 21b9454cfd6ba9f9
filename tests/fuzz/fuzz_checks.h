// What must hold of the readers for any input: the checks that the fuzzers make on every
// input, and that the corpus test makes again on every input the corpus keeps.
// Each returns nullptr when everything holds, or what did not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <locale.h>
#include <malloc.h>

#include "formats/bit_cast.h"
#include "formats/image.h"
#include "formats/number.h"
#include "mesh/mesh_reader.h"
#include "mesh/mesh_table.h"

// A check's own loops over every index or pixel are left out of the fuzzers' coverage
// tracing, which would otherwise cost more than the reading they check.
#if defined(__clang__)
#define FUZZ_CHECK_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_CHECK_NOT_TRACED
#endif

namespace fuzzchecks {

// The value the BMP checks fill their 256 x 256 buffer with.
constexpr std::uint32_t SENTINEL = 0x5A3C1E0F;
constexpr int BUFFER_SIZE = 256;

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
        for (int i = 0; i < 3 * mesh.triangleCount; i++) {
            indexPast = indexPast || mesh.triangles[i] >= mesh.vertexCount;
        }
    }
    if (mesh.notDrawable != (mesh.triangleCount > 0 && indexPast)) {
        return "drawable decision does not match the indices";
    }
    return nullptr;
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

// The bytes read into the body slot with a report, as scene-check reads them (the parse
// is the one start-up runs; the report only collects what it passes): what must hold of
// the slot and the report. The slot starts and ends empty: the reader frees the arrays
// of a replaced "#vert" or "#tri" itself, so freeing the slot frees every block it took.
inline const char* CheckMeshInput(std::span<const std::uint8_t> bytes) {
    MeshReport report{};
    LoadMeshFromBytes(bytes, SLOT_BODY, &report);
    const char* failed = CheckSlot(meshTable[SLOT_BODY]);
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
    return failed;
}

// A row of SENTINEL to compare and restore with: memcmp and memcpy check a whole range
// at once under AddressSanitizer, where a loop would check every pixel.
inline const std::uint32_t* SentinelRow() {
    static std::uint32_t row[BUFFER_SIZE];
    static const bool filled = (std::fill_n(row, BUFFER_SIZE, SENTINEL), true);
    (void)filled;
    return row;
}

inline bool RowIsSentinel(const std::uint32_t* row, int from, int to) {
    return from >= to ||
           std::memcmp(row + from, SentinelRow(), sizeof(std::uint32_t) * (to - from)) == 0;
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
