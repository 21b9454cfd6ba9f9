// Poses the arms of a mesh about the two shoulder pivots, always starting from the rest shape.
#include "mesh/arm_swing.h"

#include <cmath>

#include "mesh/arm_swing_paths.h"
#include "mesh/mesh_table.h"

namespace {

// The largest float that is not above the double limit.
float FloatAtOrBelow(double limit) {
    float value = static_cast<float>(limit);
    if (static_cast<double>(value) > limit) {
        value = std::nextafter(value, -INFINITY);
    }
    return value;
}

ArmSwingPose PoseFor(float t) {
    // Once per call, each rounded to float as it is stored.
    const float a = static_cast<float>(AMPLITUDE * std::sin(static_cast<double>(t)) + MEAN_ANGLE);
    return {static_cast<float>(std::sin(static_cast<double>(a))),
            static_cast<float>(std::cos(static_cast<double>(a))), FloatAtOrBelow(HEIGHT_LIMIT),
            FloatAtOrBelow(SIDE_LIMIT)};
}

// The reference: one vertex at a time, with the branch.
void SwingArmVerticesPlain(const ArmSwingPose& pose, const float* rest, MeshVertex* vertices,
                           int count) {
    const float s = pose.s;
    const float c = pose.c;
    for (int i = 0; i < count; ++i) {
        const double x = rest[3 * i + 0];
        const double y = rest[3 * i + 1];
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
            // Each product on its own line, and the file built without contraction, so
            // that no compiler fuses a multiply-add, which would round differently.
            const double cdx = c * static_cast<double>(dx);
            const double sdy = sigma * static_cast<double>(dy);
            const double sdx = sigma * static_cast<double>(dx);
            const double cdy = c * static_cast<double>(dy);
            swungX = static_cast<float>(cdx - sdy);
            swungY = static_cast<float>(sdx + cdy);
            swungX = static_cast<float>(static_cast<double>(swungX) + pivotX);
            swungY = static_cast<float>(static_cast<double>(swungY) + PIVOT_Y);
        }
        vertices[i].x = swungX;
        vertices[i].y = swungY;
    }
}

} // namespace

bool HasArmSwingPath(ArmSwingPath path) {
    switch (path) {
    case ARM_SWING_PLAIN:
        return true;
    case ARM_SWING_SSE2:
        return HasArmSwingSse2();
    case ARM_SWING_AVX2:
        return HasArmSwingAvx2();
    }
    return false;
}

void SwingArmsBy(ArmSwingPath path, float t, int slot) {
    MeshSlot& mesh = meshTable[slot];
    if (mesh.vertices == nullptr || mesh.restPositions == nullptr) {
        return;
    }
    // A path this processor cannot run would stop the program on its first instruction.
    if (!HasArmSwingPath(path)) {
        path = ARM_SWING_PLAIN;
    }
    const ArmSwingPose pose = PoseFor(t);
    // Every vertex is rewritten from its rest position, so no pose carries over.
    switch (path) {
    case ARM_SWING_PLAIN:
        SwingArmVerticesPlain(pose, mesh.restPositions, mesh.vertices, mesh.vertexCount);
        break;
    case ARM_SWING_SSE2:
        SwingArmVerticesSse2(pose, mesh.restPositions, mesh.vertices, mesh.vertexCount);
        break;
    case ARM_SWING_AVX2:
        SwingArmVerticesAvx2(pose, mesh.restPositions, mesh.vertices, mesh.vertexCount);
        break;
    }
}

void SwingArms(float t, int slot) {
    // The processor is asked at every call: a load and a test, against a pass over
    // thousands of vertices.
    const ArmSwingPath path = HasArmSwingAvx2()   ? ARM_SWING_AVX2
                              : HasArmSwingSse2() ? ARM_SWING_SSE2
                                                  : ARM_SWING_PLAIN;
    SwingArmsBy(path, t, slot);
}
