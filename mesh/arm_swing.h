// Poses the arms of a mesh about the two shoulder pivots for the phase t.
#pragma once

// The fastest path this build and this processor have; every path stores the same bits.
void SwingArms(float t, int slot);

// The ways the swing can be computed: the plain loop, one vertex at a time, is the
// reference; the vector paths compute the same doubles in lanes, in the same order.
enum ArmSwingPath { ARM_SWING_PLAIN, ARM_SWING_SSE2, ARM_SWING_AVX2 };

// True when this build has the path and this processor can run it (the plain loop
// always).
bool HasArmSwingPath(ArmSwingPath path);

// SwingArms by one given path, which must be one that HasArmSwingPath accepts.
void SwingArmsBy(ArmSwingPath path, float t, int slot);
