// Normals for a model that has none of its own: smooth across every edge, from the
// triangles around each position, in time linear in the vertices and triangles (where
// Open Asset Import's own pass slows to quadratic on vertices that lie in one plane).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/convert/figure_data.h"

// Sets the normal of each of vertices[first] on: the sum of the normals of the triangles
// (indexCount indices at triangles) at each corner with the vertex's position, bit for
// bit, weighted by the corner's angle, made unit length. A vertex that no triangle with
// an area uses points up (0, 1, 0).
void SmoothNormals(std::vector<FigureVertex>& vertices, std::size_t first,
                   const std::uint32_t* triangles, std::size_t indexCount);
