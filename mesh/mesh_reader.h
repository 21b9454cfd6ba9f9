// The mesh file reader: fills one slot of the mesh table from a "#vert/#norm/#uv/#tri" text file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_content.h"
#include "formats/file_read.h"
#include "formats/text_file.h"

struct MeshSlot;

// Reads AssetDirectory()/fileName into meshTable[slot]: beside the executable in the program.
void LoadMesh(const std::string& fileName, int slot);

// Takes the field in front of the first separator off the line and returns its number.
float SplitField(std::string& line, char separator);

// SplitField on a view: the same rule, shortening the view instead of the string.
float SplitFieldView(std::string_view& line, char separator);

// Rounds to the nearest integer, ties to the even one; false (and rounded untouched)
// when the value is NaN, infinite or outside the signed 32-bit range.
bool RoundToInt32(float value, std::int32_t& rounded);

// What the reader can tell about a file, for the people who make meshes (scene-check
// asks). Start-up never asks for it, so the program itself still reports nothing.
enum class MeshWarningKind {
    KeywordReadAsRecord,      // a keyword line taken as the count or a record of a section
    CountLineMissing,         // the file ends right after the keyword line
    SectionCutShort,          // value: records read from the file; detail: records read
    CountAboveLimit,          // value: the count; only its low 16 bits are read
    CountNotWhole,            // value: the count as written
    CountUnusable,            // value: the count; negative, NaN, infinite or too large: read as 0
    CountDiffersFromVertices, // "#norm"/"#uv": value: its count; detail: the vertex count read
    SectionReplaced,          // a second "#vert" or "#tri"; detail: the line of the first
    SectionBeforeVertices,    // "#norm"/"#uv" while there are no vertices: reads nothing
    KeywordLookalike,         // an ignored line that is a keyword but for case, blanks or a
                              // byte-order mark (value 1 when a mark is in front)
    IndexPastVertices,        // value: the index; detail: the vertex count
    TrianglesWithoutVertices, // detail: the triangle count
    AllocationFailed,         // the slot was emptied and reading stopped
    ByteOrderMark,            // a line begins with the UTF-8 byte-order mark
    WideText,                 // line 1: value 16 or 32 (UTF-16, UTF-32); detail: WIDE_* bits
    WarningsOmitted,          // value: how many more warnings of kind detail were not kept
    OddCount,                 // a count line that reads otherwise than it seems; text: why
    OddRecord,                // a record line likewise; text: why
    DroppedRecord,            // a line outside every section that looks like a record
};

// The detail of a WideText warning.
constexpr long WIDE_BIG_ENDIAN = 1;
constexpr long WIDE_WITH_MARK = 2;

struct MeshWarning {
    MeshWarningKind kind;
    long line; // counted from 1; lines past the end of the file count on
    double value;
    long detail;
    std::string text; // how the fields were read, for the odd lines
};

// One section as it was read: its keyword line and how many records it took.
struct MeshSectionReport {
    std::string keyword;
    long keywordLine;
    double countValue;     // the count field as converted
    long recordsRead;      // records the section took, empty ones past the end included
    long recordsFromFile;  // records that were real lines of the file
    bool allocationFailed; // its arrays could not be had: the slot was emptied, reading stopped
};

// A report lists at most this many sections, so that any file costs bounded memory.
constexpr std::size_t MAX_SECTIONS_KEPT = 10000;

struct MeshReport {
    bool opened;
    FileKind fileKind;                       // what stood at the path: only a regular file is read
    int systemError;                         // why it could not be opened or read (errno value)
    bool readFailed;                         // a read failed: the file ended there for the reader
    FileContent content;                     // another program's picture or model, when it is one
    long linesRead;                          // lines taken from the file, terminated or not
    long droppedLines;                       // lines outside every section, which the reader drops
    std::vector<MeshSectionReport> sections; // the first MAX_SECTIONS_KEPT of them
    long sectionsOmitted;                    // sections after those
    std::vector<MeshWarning> warnings;
    std::vector<MeshWarning> lineNotes; // odd count and record lines, dropped records
    // Asked for by whoever only counts the notes (a fuzzer): each note's text is "odd"
    // instead of its words, which cost more than reading the file.
    bool notesWithoutWords = false;
    // A line outside the sections, beginning with EMPTY_ON_PURPOSE_MARK, said that the
    // part is meant to draw nothing.
    bool emptyOnPurpose = false;
};

// The start of the line that a tool writes into a part it leaves empty on purpose; the
// reader drops it as it drops every line outside the sections.
constexpr std::string_view EMPTY_ON_PURPOSE_MARK = "empty on purpose";

// True for a line the reader takes as a keyword (when it is not too long to hold).
bool IsMeshKeyword(std::string_view line);

// LoadMesh on these bytes, as if they were the file; fills report when one is given.
void LoadMeshFromBytes(std::span<const std::uint8_t> bytes, int slot, MeshReport* report);

// LoadMesh from a full path: the file is read in chunks, so that memory stays bounded
// whatever its size.
void LoadMeshFromPath(const std::string& path, int slot, MeshReport* report);

// The same two into a slot record of the caller's own instead of meshTable's, which must
// be empty: what the checker reads there can be handed to the table afterwards.
void LoadMeshFromBytes(std::span<const std::uint8_t> bytes, MeshSlot& mesh, MeshReport* report);
void LoadMeshFromPath(const std::string& path, MeshSlot& mesh, MeshReport* report);

// Fills the rest of the report once a parse has listed its sections, walking the same
// text again: the lines read, the records that came from the file, and the warnings in
// the order of the file.
void ReviewMesh(TextFile& text, const MeshSlot& mesh, MeshReport& report);
