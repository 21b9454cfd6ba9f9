// Turns the loaded meshes from file units into scene units, once at start-up.
#include "mesh/mesh_scaling.h"

#include "mesh/mesh_table.h"

namespace {

// The figure's scaling (figure/figure.json): the scale is held as the nearest float; the
// products are still formed in double.
constexpr float SCALE_FACTOR = FIGURE_SCALE;
constexpr double VERTICAL_OFFSET = FIGURE_VERTICAL_OFFSET;

} // namespace

void ScaleMeshes() {
    for (int slot = SLOT_BODY; slot <= SLOT_FACE; ++slot) {
        MeshSlot& mesh = meshTable[slot];
        // An empty slot ends the whole pass: later slots stay in file units.
        if (mesh.vertexCount == 0) {
            return;
        }
        if (mesh.vertices == nullptr) {
            return;
        }
        for (int i = 0; i < mesh.vertexCount; ++i) {
            MeshVertex& vertex = mesh.vertices[i];
            const float lowered =
                static_cast<float>(static_cast<double>(vertex.y) + VERTICAL_OFFSET);
            const float x = static_cast<float>(static_cast<double>(vertex.x) *
                                               static_cast<double>(SCALE_FACTOR));
            const float y = static_cast<float>(static_cast<double>(lowered) *
                                               static_cast<double>(SCALE_FACTOR));
            const float z = static_cast<float>(static_cast<double>(vertex.z) *
                                               static_cast<double>(SCALE_FACTOR));
            vertex.x = x;
            vertex.y = y;
            vertex.z = z;
            // The reader always makes both arrays together; a table filled by other
            // means may lack the rest positions, and nothing is written through null.
            if (mesh.restPositions != nullptr) {
                mesh.restPositions[3 * i + 0] = x;
                mesh.restPositions[3 * i + 1] = y;
                mesh.restPositions[3 * i + 2] = z;
            }
        }
    }
}
