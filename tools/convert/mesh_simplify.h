// A body, hair or face that a mesh file cannot hold is simplified with meshoptimizer
// until it fits.
#pragma once

#include <cstddef>

#include "tools/convert/figure_data.h"

// Simplifies the part until it has at most maxVertices vertices and MAX_PART_TRIANGLES
// triangles, keeping only the vertices its triangles use. False when no simplification
// gets it that small.
bool SimplifyPart(PartData& part, std::size_t maxVertices);
