// A figure as scene-convert holds it between a model and the six files: three parts,
// each a triangle mesh with its picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figure/figure_facts.h"

// One file vertex: position, normal and texture coordinate, as the mesh file holds them
// (v counts from the top of the picture).
struct FigureVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// 8-bit red, green, blue, row 0 at the top.
struct FigurePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

struct PartData {
    std::vector<FigureVertex> vertices;
    std::vector<std::uint32_t> triangles; // 3 indices per triangle
    FigurePicture picture;
    // Why a part that draws nothing is meant to; written into its mesh file so that the
    // checks do not take it for a fault. Empty for a part with triangles.
    std::string emptyOnPurpose;
};

// Body, hair and face, in the order of the slots.
struct FigureData {
    PartData parts[3];
};

// The most vertices and triangles a mesh file can give one part.
constexpr std::size_t MAX_PART_VERTICES = MESH_RECORD_LIMIT;
constexpr std::size_t MAX_PART_TRIANGLES = MESH_RECORD_LIMIT;

// FIGURE_HEIGHT, our own figure's height, feet to the top of the hair, in file units, is
// what --fit scales a model to: a figure's fact (figure/figure_facts.h).
