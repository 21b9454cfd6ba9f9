// Simplifying a body, hair or face to the size of a mesh file: meshoptimizer's edge
// collapses, then its sloppy clustering where the collapses stop short (seams and
// borders hold them back).
#include "tools/convert/mesh_simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <vector>

namespace {

// Drops the vertices that no triangle uses, renumbering the rest in their first use.
void CompactPart(PartData& part) {
    std::vector<unsigned int> remap(part.vertices.size());
    const std::size_t kept = meshopt_optimizeVertexFetchRemap(
        remap.data(), part.triangles.data(), part.triangles.size(), part.vertices.size());
    std::vector<FigureVertex> vertices(kept);
    meshopt_remapVertexBuffer(vertices.data(), part.vertices.data(), part.vertices.size(),
                              sizeof(FigureVertex), remap.data());
    meshopt_remapIndexBuffer(part.triangles.data(), part.triangles.data(), part.triangles.size(),
                             remap.data());
    part.vertices = std::move(vertices);
}

bool Fits(const PartData& part, std::size_t maxVertices) {
    return part.vertices.size() <= maxVertices && part.triangles.size() / 3 <= MAX_PART_TRIANGLES;
}

} // namespace

bool SimplifyPart(PartData& part, std::size_t maxVertices) {
    CompactPart(part);
    if (Fits(part, maxVertices) || maxVertices < 3) {
        return Fits(part, maxVertices);
    }
    const std::vector<std::uint32_t> original = part.triangles;
    const std::vector<FigureVertex> originalVertices = part.vertices;
    // A closed mesh has about twice as many triangles as vertices: aim there, then lower
    // the aim by what the last try missed.
    // Never more than the part has: meshoptimizer takes no aim above its own count (a
    // flat-shaded part has three vertices a triangle, so few triangles and many vertices).
    double targetTriangles = static_cast<double>(maxVertices) * 1.8;
    const double has = static_cast<double>(original.size() / 3);
    targetTriangles = std::min({targetTriangles, static_cast<double>(MAX_PART_TRIANGLES), has});
    for (int attempt = 0; attempt < 40 && targetTriangles >= 1.0; ++attempt) {
        const std::size_t targetIndices = static_cast<std::size_t>(targetTriangles) * 3;
        std::vector<std::uint32_t> simplified(original.size());
        std::size_t count = meshopt_simplify(simplified.data(), original.data(), original.size(),
                                             &originalVertices[0].x, originalVertices.size(),
                                             sizeof(FigureVertex), targetIndices, 1.0f, 0, nullptr);
        if (count > targetIndices + targetIndices / 10) {
            count = meshopt_simplifySloppy(simplified.data(), original.data(), original.size(),
                                           &originalVertices[0].x, originalVertices.size(),
                                           sizeof(FigureVertex), targetIndices, 1.0f, nullptr);
        }
        simplified.resize(count);
        part.triangles = simplified;
        part.vertices = originalVertices;
        CompactPart(part);
        if (Fits(part, maxVertices)) {
            return true;
        }
        const double over =
            static_cast<double>(part.vertices.size()) / static_cast<double>(maxVertices);
        const double overTriangles = static_cast<double>(part.triangles.size() / 3) /
                                     static_cast<double>(MAX_PART_TRIANGLES);
        const double worst = over > overTriangles ? over : overTriangles;
        targetTriangles = targetTriangles / (worst > 1.02 ? worst : 1.02);
    }
    return false;
}
