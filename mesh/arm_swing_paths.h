// What the files of the arm swing share: its constants, the per-call pose, and the
// vector paths that the systems with such vectors build.
#pragma once

#include "mesh/mesh_table.h"

constexpr double MEAN_ANGLE = 0.8;
constexpr double AMPLITUDE = 0.3;
// The arms' region and the shoulder pivots, in scene units (figure/figure.json).
constexpr double HEIGHT_LIMIT = ARM_HEIGHT_LIMIT;
constexpr double SIDE_LIMIT = ARM_SIDE_LIMIT;
constexpr double LEFT_PIVOT_X = ARM_LEFT_PIVOT_X, RIGHT_PIVOT_X = ARM_RIGHT_PIVOT_X;
constexpr double PIVOT_Y = ARM_PIVOT_Y;

// Worked out once per call and shared by every path, so that all of them start from the
// same sine and cosine.
struct ArmSwingPose {
    float s, c; // sine and cosine of the swing angle, each rounded to float
    // The largest floats not above HEIGHT_LIMIT and SIDE_LIMIT: for a float v,
    // v > HEIGHT_LIMIT (in double) exactly when v > heightLimit (in float), so the
    // vector paths can test the rest floats as they are.
    float heightLimit, sideLimit;
};

// Each poses vertices[0, count) from rest (3 floats a vertex), writing x and y only;
// they may be called only when the matching Has... is true.
bool HasArmSwingSse2();
void SwingArmVerticesSse2(const ArmSwingPose& pose, const float* rest, MeshVertex* vertices,
                          int count);
bool HasArmSwingAvx2();
void SwingArmVerticesAvx2(const ArmSwingPose& pose, const float* rest, MeshVertex* vertices,
                          int count);
