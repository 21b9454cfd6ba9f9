// Models of other programs into a figure: Open Asset Import reads the model, and its
// parts, geometry and pictures are made ready for the six files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/convert/figure_data.h"

struct ConvertOptions {
    // Names that pick the body, hair and face instead of the names beginning with
    // "body", "hair" and "face"; "" keeps that rule.
    std::string partNames[3];
    bool whole = false;    // all of the model into the body
    bool fit = false;      // scaled and moved to stand where our figure stands
    bool keepSize = false; // never fitted: the model's own units and place
    bool verbose = false;  // assimp's own messages on stderr
    // Files the model names outside its own folder are read too (a model the person
    // trusts); without it they are refused.
    bool allowOutside = false;
    // The person's own up axis (0 to 2, sign +1 or -1; -1 to let the tool judge), and a
    // turn about the vertical in degrees, after all else.
    int upAxis = -1;
    int upSign = 1;
    double turnDegrees = 0.0;
    std::size_t maxVertices = MAX_PART_VERTICES;
};

// The largest file the importer reads, and all files of one model together.
constexpr std::uint64_t MAX_MODEL_FILE_BYTES = 512ull * 1024 * 1024;
constexpr std::uint64_t MAX_MODEL_BYTES = 1024ull * 1024 * 1024;

// Reads the model at path into figure. notes gets what a person converting should know
// (parts left empty, simplification, units). False with error set, in one line that
// names the file and the reason, when the model or one of its pictures cannot be used.
bool ImportModel(const std::string& path, const ConvertOptions& options, FigureData& figure,
                 std::vector<std::string>& notes, std::string& error);

// True when the name picks the part: it equals chosen (any case), or, when chosen is
// empty, it begins with the part's own word (any case).
bool NamePicksPart(const std::string& name, int part, const std::string& chosen);
