// Smooth normals by welding positions in a hash table and adding angle-weighted face
// normals at each corner: one pass over the triangles, one over the vertices.
#include "tools/convert/vertex_normals.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

struct PositionKey {
    std::uint32_t bits[3];
    bool operator==(const PositionKey& other) const {
        return std::memcmp(bits, other.bits, sizeof bits) == 0;
    }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& key) const {
        std::uint64_t hash = 1469598103934665603ull;
        for (std::uint32_t word : key.bits) {
            hash = (hash ^ word) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
};

PositionKey KeyOf(const FigureVertex& vertex) {
    PositionKey key;
    const float position[3] = {vertex.x == 0.0f ? 0.0f : vertex.x,
                               vertex.y == 0.0f ? 0.0f : vertex.y,
                               vertex.z == 0.0f ? 0.0f : vertex.z}; // no negative zero
    std::memcpy(key.bits, position, sizeof key.bits);
    return key;
}

struct Sum {
    double x = 0.0, y = 0.0, z = 0.0;
};

// The angle between a and b, each from the corner.
double Angle(const double a[3], const double b[3]) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double cx = a[1] * b[2] - a[2] * b[1], cy = a[2] * b[0] - a[0] * b[2],
                 cz = a[0] * b[1] - a[1] * b[0];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot);
}

} // namespace

void SmoothNormals(std::vector<FigureVertex>& vertices, std::size_t first,
                   const std::uint32_t* triangles, std::size_t indexCount) {
    if (first >= vertices.size()) {
        return;
    }
    // Each vertex's welded position.
    std::unordered_map<PositionKey, std::uint32_t, PositionHash> welded;
    welded.reserve(vertices.size() - first);
    std::vector<std::uint32_t> positionOf(vertices.size() - first);
    for (std::size_t i = first; i < vertices.size(); ++i) {
        const auto found =
            welded.emplace(KeyOf(vertices[i]), static_cast<std::uint32_t>(welded.size()));
        positionOf[i - first] = found.first->second;
    }
    std::vector<Sum> sums(welded.size());
    for (std::size_t t = 0; t + 2 < indexCount; t += 3) {
        const std::uint32_t corners[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        if (corners[0] < first || corners[1] < first || corners[2] < first ||
            corners[0] >= vertices.size() || corners[1] >= vertices.size() ||
            corners[2] >= vertices.size()) {
            continue;
        }
        double p[3][3];
        for (int c = 0; c < 3; ++c) {
            const FigureVertex& v = vertices[corners[c]];
            p[c][0] = v.x, p[c][1] = v.y, p[c][2] = v.z;
        }
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 0.0) || !std::isfinite(length)) {
            continue; // no area, no direction
        }
        for (double& component : n) {
            component /= length;
        }
        for (int c = 0; c < 3; ++c) {
            const double* at = p[c];
            const double* next = p[(c + 1) % 3];
            const double* previous = p[(c + 2) % 3];
            const double a[3] = {next[0] - at[0], next[1] - at[1], next[2] - at[2]};
            const double b[3] = {previous[0] - at[0], previous[1] - at[1], previous[2] - at[2]};
            const double angle = Angle(a, b);
            Sum& sum = sums[positionOf[corners[c] - first]];
            sum.x += n[0] * angle, sum.y += n[1] * angle, sum.z += n[2] * angle;
        }
    }
    for (std::size_t i = first; i < vertices.size(); ++i) {
        const Sum& sum = sums[positionOf[i - first]];
        const double length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        FigureVertex& vertex = vertices[i];
        if (length > 0.0 && std::isfinite(length)) {
            vertex.nx = static_cast<float>(sum.x / length);
            vertex.ny = static_cast<float>(sum.y / length);
            vertex.nz = static_cast<float>(sum.z / length);
        } else {
            vertex.nx = 0.0f, vertex.ny = 1.0f, vertex.nz = 0.0f;
        }
    }
}
