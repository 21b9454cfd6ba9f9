// Poses the arms of a mesh about the two shoulder pivots, always starting from the rest shape.
#include "mesh/arm_swing.h"

#include <cmath>

#include "mesh/mesh_table.h"

namespace {

constexpr double MEAN_ANGLE = 0.8;
constexpr double AMPLITUDE = 0.3;
constexpr double HEIGHT_LIMIT = -0.08;
constexpr double SIDE_LIMIT = 0.04;
constexpr double LEFT_PIVOT_X = -0.04, RIGHT_PIVOT_X = 0.04;
constexpr double PIVOT_Y = -0.06;

} // namespace

void SwingArms(float t, int slot) {
    MeshSlot& mesh = meshTable[slot];
    if (mesh.vertices == nullptr || mesh.restPositions == nullptr) {
        return;
    }
    // Once per call, each rounded to float as it is stored.
    const float a = static_cast<float>(AMPLITUDE * std::sin(static_cast<double>(t)) + MEAN_ANGLE);
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));

    // Every vertex is rewritten from its rest position, so no pose carries over.
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const double x = mesh.restPositions[3 * i + 0];
        const double y = mesh.restPositions[3 * i + 1];
        float swungX = static_cast<float>(x);
        float swungY = static_cast<float>(y);
        // Strict, in double: the float nearest -0.08 lies above -0.08 and passes, the
        // float nearest 0.04 lies below 0.04 and does not.
        if (y > HEIGHT_LIMIT && std::fabs(x) > SIDE_LIMIT) {
            double pivotX = RIGHT_PIVOT_X;
            double sigma = -static_cast<double>(s);
            if (x < 0.0) {
                pivotX = LEFT_PIVOT_X;
                sigma = s;
            }
            const float dx = static_cast<float>(x - pivotX);
            const float dy = static_cast<float>(y - PIVOT_Y);
            // Each product on its own line, so that no compiler fuses a multiply-add,
            // which would round differently.
            const double cdx = c * static_cast<double>(dx);
            const double sdy = sigma * static_cast<double>(dy);
            const double sdx = sigma * static_cast<double>(dx);
            const double cdy = c * static_cast<double>(dy);
            swungX = static_cast<float>(cdx - sdy);
            swungY = static_cast<float>(sdx + cdy);
            swungX = static_cast<float>(static_cast<double>(swungX) + pivotX);
            swungY = static_cast<float>(static_cast<double>(swungY) + PIVOT_Y);
        }
        mesh.vertices[i].x = swungX;
        mesh.vertices[i].y = swungY;
    }
}
