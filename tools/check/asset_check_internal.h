// What scene-check's parts share: the file names and sizes of start-up, message
// helpers, and the checks of one mesh, one picture and the scene, each in a file of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mesh/figure_parts.h"
#include "tools/check/asset_check.h"

namespace asset_check {

// The figure's parts by slot (FigurePartOf) and the buffer the pictures share are
// mesh/figure_parts.h's.
// How far a normal's length may be from 1 before it is worth a word.
constexpr double NORMAL_TOLERANCE = 1e-3;

// The findings kept of one file; past them one note says that more are not listed.
constexpr std::size_t MAX_FINDINGS = 20000;

// printf into a string (messages are short).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string FileNameOf(const std::string& path);

// A file's check before it is read: its path and name, what it is for, what stands there
// and why it could not be opened (an errno value, 0 when it could).
FileCheck StartFileCheck(const std::string& path, AssetKind kind, FileKind fileKind, int error);

// Adds a finding; a run of lines alike is one finding.
void Add(std::vector<Finding>& findings, Severity severity, long line, std::string kind,
         std::string text);

// The finding for a file that was not read (missing, something else there, refused by
// the system, a read that failed, memory that could not be had), from check.fileKind
// and check.systemError; it sets check.cause.
void AddNotRead(FileCheck& check, const char* outcome);

// The finding for a file that is another program's picture or model, for a slot of the
// given kind; it sets check.cause.
void AddOtherFormat(FileCheck& check, FileContent content, const char* outcome);

// What stands at a path, asked as the program's file layer asks it, and why it could not
// be opened (an errno value, 0 when it could).
FileKind KindAt(const std::string& path, int& error);

// Reads one mesh into the slot record as LoadMesh does and says what came of it; the
// record, emptied first, is left filled. The mesh comes as bytes, or, with bytes null,
// from its path in chunks.
FileCheck CheckMesh(const std::string& path, const std::vector<std::uint8_t>* bytes, FileKind kind,
                    int error, MeshSlot& mesh);

// Reads one picture into the shared buffer as LoadTextures does and says what came of it:
// from bytes, or, with bytes null, from its path.
FileCheck CheckPicture(const std::string& path, const std::vector<std::uint8_t>* bytes,
                       FileKind kind, int error, ImageBuffer* image, int declaredWidth,
                       int declaredHeight);

// A BMP compression as words.
std::string CompressionName(std::uint32_t compression);

} // namespace asset_check
