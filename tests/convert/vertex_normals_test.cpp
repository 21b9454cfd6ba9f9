// The tool's own normals: smooth across positions that vertices share whatever else
// differs, weighted by the angle at each corner, so that how a face is cut into
// triangles does not tilt them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/convert/vertex_normals.h"

namespace {

// A unit box of six faces, four vertices a face (their own texture coordinates, as a
// model with seams has them), each face cut into two triangles along one diagonal.
void Box(std::vector<FigureVertex>& vertices, std::vector<std::uint32_t>& triangles) {
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const std::uint32_t base = static_cast<std::uint32_t>(vertices.size());
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& corner : corners) {
                float p[3];
                p[axis] = static_cast<float>(side);
                p[u] = static_cast<float>(corner[0]);
                p[v] = static_cast<float>(corner[1]);
                vertices.push_back(FigureVertex{p[0] - 0.5f, p[1] - 0.5f, p[2] - 0.5f, 0, 0, 0,
                                                static_cast<float>(corner[0]) + axis,
                                                static_cast<float>(corner[1]) + side});
            }
            // Outward: counter-clockwise seen from outside.
            const std::uint32_t outward[6] = {0, 1, 2, 0, 2, 3}, inward[6] = {0, 2, 1, 0, 3, 2};
            for (std::uint32_t i : side ? outward : inward) {
                triangles.push_back(base + i);
            }
        }
    }
}

TEST(SmoothNormals, ABoxCornerPointsAlongItsDiagonalHoweverItsFacesAreCut) {
    std::vector<FigureVertex> vertices(1, FigureVertex{9, 9, 9, 0, 0, 1, 0, 0});
    std::vector<std::uint32_t> triangles;
    Box(vertices, triangles);
    SmoothNormals(vertices, 1, triangles.data(), triangles.size());
    // The vertex before first is left as it was.
    EXPECT_EQ(vertices[0].nz, 1.0f);
    const float third = 1.0f / std::sqrt(3.0f);
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const FigureVertex& v = vertices[i];
        // Each corner: three faces meet at right angles, one or two triangles of each.
        EXPECT_NEAR(v.nx, v.x > 0 ? third : -third, 1e-5) << i;
        EXPECT_NEAR(v.ny, v.y > 0 ? third : -third, 1e-5) << i;
        EXPECT_NEAR(v.nz, v.z > 0 ? third : -third, 1e-5) << i;
    }
}

TEST(SmoothNormals, AVertexOfNoTriangleWithAnAreaPointsUp) {
    std::vector<FigureVertex> vertices = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}};
    const std::uint32_t line[3] = {0, 1, 2};
    SmoothNormals(vertices, 0, line, 3);
    for (const FigureVertex& v : vertices) {
        EXPECT_EQ(v.nx, 0.0f);
        EXPECT_EQ(v.ny, 1.0f);
        EXPECT_EQ(v.nz, 0.0f);
    }
}

} // namespace
