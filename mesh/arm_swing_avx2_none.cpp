// The arm swing's AVX2 path for builds without it: none, so a narrower path serves.
#include "mesh/arm_swing_paths.h"

bool HasArmSwingAvx2() {
    return false;
}

void SwingArmVerticesAvx2(const ArmSwingPose&, const float*, MeshVertex*, int) {}
