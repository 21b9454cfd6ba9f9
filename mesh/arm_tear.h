// How much of a body the arm swing stretches: the tear measure that scene-convert fits by
// and scene-check reports, made by the program's own scaling and swing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// TEAR_ANGLES, the swing's three poses that the measure takes, and TEAR_STRETCH, past which
// an edge is torn: the figure's facts.
#include "figure/figure_facts.h"

// The share (0 to 1) of the body's surface, by rest area, in triangles of which some edge
// the swing stretches past TEAR_STRETCH times its rest length in one of the poses of
// TEAR_ANGLES. positions hold x, y, z in file units a vertex (any number of them), and
// triangles 3 indices each, every one below vertexCount. 0 for a body without area.
double ArmSwingTear(const float* positions, std::size_t vertexCount, const std::uint32_t* triangles,
                    std::size_t triangleCount);

// For each vertex (file positions, 3 floats each), whether the swing moves it in some
// pose: those above the shoulders' height and beyond the sides of the torso.
std::vector<bool> ArmSwingMovedVertices(const float* positions, std::size_t vertexCount);
