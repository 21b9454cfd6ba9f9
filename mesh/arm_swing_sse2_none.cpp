// The arm swing's SSE2 path for builds without x86-64 vectors: none, so the plain loop
// serves.
#include "mesh/arm_swing_paths.h"

bool HasArmSwingSse2() {
    return false;
}

void SwingArmVerticesSse2(const ArmSwingPose&, const float*, MeshVertex*, int) {}
