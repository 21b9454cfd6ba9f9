// The one mesh table: zero-initialised, so every slot starts empty.
#include "mesh/mesh_table.h"

#include <cstdlib>

MeshSlot meshTable[4];

void FreeMeshSlot(MeshSlot& mesh) {
    std::free(mesh.vertices);
    std::free(mesh.restPositions);
    std::free(mesh.triangles);
    mesh = MeshSlot{};
}
