// The tear measure. It runs ScaleMeshes and the plain swing themselves, on the body's slot
// of the mesh table, a block of up to 65,535 vertices at a time, so that what it measures
// is what the scene draws bit for bit; the table is given back as it was.
#include "mesh/arm_tear.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mesh/arm_swing.h"
#include "mesh/arm_swing_paths.h"
#include "mesh/mesh_scaling.h"
#include "mesh/mesh_table.h"

namespace {

constexpr std::size_t BLOCK = MESH_RECORD_LIMIT; // the most vertices a slot holds

// The phase at which the swing's angle, 0.8 + 0.3 sin t, is the given one. The lowest and
// highest angles fall a rounding past sin's range in double, where asin gives NaN: clamped.
float PhaseFor(double angle) {
    return static_cast<float>(std::asin(std::clamp((angle - MEAN_ANGLE) / AMPLITUDE, -1.0, 1.0)));
}

// Scene positions of every vertex at rest and in each pose: 3 doubles a vertex.
bool PosedPositions(const float* positions, std::size_t count, std::vector<double>& rest,
                    std::vector<double> (&posed)[3]) {
    rest.assign(count * 3, 0.0);
    for (std::vector<double>& p : posed) {
        p.assign(count * 3, 0.0);
    }
    MeshSlot saved[4];
    for (int slot = 0; slot < 4; ++slot) {
        saved[slot] = meshTable[slot];
        meshTable[slot] = MeshSlot{};
    }
    bool ok = true;
    auto* vertices = static_cast<MeshVertex*>(std::calloc(BLOCK, sizeof(MeshVertex)));
    auto* restPositions = static_cast<float*>(std::calloc(BLOCK, 3 * sizeof(float)));
    ok = vertices != nullptr && restPositions != nullptr;
    for (std::size_t first = 0; ok && first < count; first += BLOCK) {
        const std::size_t n = count - first < BLOCK ? count - first : BLOCK;
        for (std::size_t i = 0; i < n; ++i) {
            vertices[i] = MeshVertex{positions[3 * (first + i)],
                                     positions[3 * (first + i) + 1],
                                     positions[3 * (first + i) + 2],
                                     0,
                                     1,
                                     0,
                                     0,
                                     0};
        }
        MeshSlot& body = meshTable[SLOT_BODY];
        body = MeshSlot{static_cast<std::uint16_t>(n), 0, vertices, restPositions, nullptr, false};
        // The hair's slot is empty, so the scaling stops after the body.
        ScaleMeshes();
        for (std::size_t i = 0; i < n; ++i) {
            for (int a = 0; a < 3; ++a) {
                rest[3 * (first + i) + a] = restPositions[3 * i + a];
            }
        }
        for (int pose = 0; pose < 3; ++pose) {
            SwingArmsBy(ARM_SWING_PLAIN, PhaseFor(TEAR_ANGLES[pose]), SLOT_BODY);
            for (std::size_t i = 0; i < n; ++i) {
                posed[pose][3 * (first + i)] = vertices[i].x;
                posed[pose][3 * (first + i) + 1] = vertices[i].y;
                posed[pose][3 * (first + i) + 2] = vertices[i].z;
            }
        }
    }
    std::free(vertices);
    std::free(restPositions);
    for (int slot = 0; slot < 4; ++slot) {
        meshTable[slot] = saved[slot];
    }
    return ok;
}

double Distance(const std::vector<double>& p, std::uint32_t a, std::uint32_t b) {
    const double dx = p[3 * a] - p[3 * b], dy = p[3 * a + 1] - p[3 * b + 1],
                 dz = p[3 * a + 2] - p[3 * b + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

double ArmSwingTear(const float* positions, std::size_t vertexCount, const std::uint32_t* triangles,
                    std::size_t triangleCount) {
    std::vector<double> rest, posed[3];
    if (vertexCount == 0 || !PosedPositions(positions, vertexCount, rest, posed)) {
        return 0.0;
    }
    double total = 0.0, torn = 0.0;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t* c = &triangles[3 * t];
        double e1[3], e2[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = rest[3 * c[1] + a] - rest[3 * c[0] + a];
            e2[a] = rest[3 * c[2] + a] - rest[3 * c[0] + a];
        }
        const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                     cz = e1[0] * e2[1] - e1[1] * e2[0];
        const double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
        total += area;
        bool stretched = false;
        for (int edge = 0; edge < 3 && !stretched; ++edge) {
            const std::uint32_t a = c[edge], b = c[(edge + 1) % 3];
            const double length = Distance(rest, a, b);
            // An edge of no length at rest has both ends alike, which the swing moves alike.
            for (int pose = 0; pose < 3 && length > 0.0 && !stretched; ++pose) {
                stretched = Distance(posed[pose], a, b) > TEAR_STRETCH * length;
            }
        }
        torn += stretched ? area : 0.0;
    }
    return total > 0.0 ? torn / total : 0.0;
}

std::vector<bool> ArmSwingMovedVertices(const float* positions, std::size_t vertexCount) {
    std::vector<bool> moved(vertexCount, false);
    std::vector<double> rest, posed[3];
    if (vertexCount == 0 || !PosedPositions(positions, vertexCount, rest, posed)) {
        return moved;
    }
    for (std::size_t i = 0; i < vertexCount; ++i) {
        for (int pose = 0; pose < 3; ++pose) {
            moved[i] = moved[i] || posed[pose][3 * i] != rest[3 * i] ||
                       posed[pose][3 * i + 1] != rest[3 * i + 1];
        }
    }
    return moved;
}
