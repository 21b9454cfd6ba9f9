// The crowd: the row of five figures, their bounce state, and drawing them.
#pragma once

#include <cstdint>

struct CrowdState {
    float figureStretch[101];
    float figureHeight[101];
    float figureVelocity[101];
};

extern CrowdState crowdState;

void ResetCrowd();
// ResetCrowd with the generator seeded from this reading instead of the clock's.
void ResetCrowdFrom(double clockReading);
void DrawCrowd(bool stepTaken, float swayPhase, float spinPhase, float armPhase,
               std::int32_t& trianglesDrawn);

// One simulation step of a figure's bounce: gravity, the capped fall, the rebound.
void StepBounce(float& height, float& velocity);
