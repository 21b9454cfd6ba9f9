// The mesh table: the three loaded meshes (body, hair, face) that every figure is drawn from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "figure/figure_facts.h" // SLOT_BODY, SLOT_HAIR, SLOT_FACE

struct MeshVertex {
    float x, y, z;    // position: file units until ScaleMeshes, scene units after it
    float nx, ny, nz; // normal as read from the file; not used for drawing
    float u, v;       // texture coordinate; v is stored as 1 - the file's value
};
static_assert(sizeof(MeshVertex) == 32, "OpenGL reads MeshVertex with a stride of 32 bytes");
static_assert(offsetof(MeshVertex, u) == 24, "texture coordinates start 24 bytes in");

// A slot owns its three arrays, which come from malloc/calloc. The reader frees those it
// allocated earlier in the same read when a section replaces them; whoever empties a
// loaded slot frees what it holds (the reload and scene-check do; the program, which
// loads once, keeps them until it exits).
struct MeshSlot {
    std::uint16_t vertexCount;
    std::uint16_t triangleCount;
    MeshVertex* vertices;
    float* restPositions;     // 3 floats per vertex, packed
    std::uint16_t* triangles; // 3 indices per triangle, packed
    // Set once by the reader when an index reaches past the vertices or there are
    // triangles without vertices: the crowd skips such a slot instead of drawing it.
    bool notDrawable;
};

// Record 0 is never used, so slot numbers index the table directly.
extern MeshSlot meshTable[4];

// Gives the slot's three arrays back to the heap and leaves the slot empty.
void FreeMeshSlot(MeshSlot& mesh);
