// Meshes made in memory for the tests and benchmarks of the arm swing and the crowd: our
// own meshes refined to the most triangles a slot can count, and the storage behind
// them, which the mesh table only points into.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_table.h"

struct OwnMesh {
    std::vector<MeshVertex> vertices;
    std::vector<float> rest;
    std::vector<std::uint16_t> triangles;
};

inline void InstallMesh(int slot, OwnMesh& mesh) {
    meshTable[slot] = MeshSlot{static_cast<std::uint16_t>(mesh.vertices.size()),
                               static_cast<std::uint16_t>(mesh.triangles.size() / 3),
                               mesh.vertices.data(),
                               mesh.rest.data(),
                               mesh.triangles.data(),
                               false};
}

// The mesh refined to exactly 65535 triangles: triangles are split into four at their
// edge midpoints, oldest first, and the last one or two in half, so the figure keeps its
// shape and size on screen. Each split adds as many vertices as triangles, so a mesh
// with fewer vertices than triangles (all of ours) ends within the 16-bit vertex count;
// any other comes back empty.
inline OwnMesh MaximalMesh(const MeshSlot& source) {
    constexpr std::size_t MAX_COUNT = 65535;
    OwnMesh mesh;
    if (source.triangleCount == 0 || source.vertexCount > source.triangleCount) {
        return mesh;
    }
    mesh.vertices.assign(source.vertices, source.vertices + source.vertexCount);
    mesh.rest.assign(source.restPositions, source.restPositions + 3 * source.vertexCount);
    mesh.triangles.assign(source.triangles, source.triangles + 3 * source.triangleCount);
    auto midpoint = [&mesh](std::uint16_t a, std::uint16_t b) {
        const MeshVertex& p = mesh.vertices[a];
        const MeshVertex& q = mesh.vertices[b];
        const MeshVertex m = {(p.x + q.x) / 2,   (p.y + q.y) / 2,   (p.z + q.z) / 2,
                              (p.nx + q.nx) / 2, (p.ny + q.ny) / 2, (p.nz + q.nz) / 2,
                              (p.u + q.u) / 2,   (p.v + q.v) / 2};
        mesh.vertices.push_back(m);
        mesh.rest.insert(mesh.rest.end(), {m.x, m.y, m.z});
        return static_cast<std::uint16_t>(mesh.vertices.size() - 1);
    };
    std::size_t next = 0;
    while (mesh.triangles.size() / 3 < MAX_COUNT) {
        const std::uint16_t a = mesh.triangles[3 * next], b = mesh.triangles[3 * next + 1],
                            c = mesh.triangles[3 * next + 2];
        if (MAX_COUNT - mesh.triangles.size() / 3 >= 3) {
            const std::uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            mesh.triangles[3 * next + 1] = ab;
            mesh.triangles[3 * next + 2] = ca;
            mesh.triangles.insert(mesh.triangles.end(), {ab, b, bc, ca, bc, c, ab, bc, ca});
        } else {
            const std::uint16_t ab = midpoint(a, b);
            mesh.triangles[3 * next + 1] = ab;
            mesh.triangles.insert(mesh.triangles.end(), {ab, b, c});
        }
        ++next;
    }
    return mesh;
}
