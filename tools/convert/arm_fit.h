// The size a model is given so that the arm swing tears it least: feet on the ground, on
// the centre line, held-out arms still swinging, shoulders at the pivots where a skeleton
// shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/convert/figure_data.h"

// The heights a fit may give a figure (FIT_LOWEST to FIT_HIGHEST, in file units) and the
// share of the body above which the tool warns of the tear (TEAR_WARNING) are the figure's
// facts (figure/figure_facts.h, through figure_data.h).

struct ArmFit {
    double scale = 1.0;
    double offset[3] = {0, 0, 0}; // added after scaling: feet to 0, centred
    double tear = 0.0;            // the share the swing stretches at that size
    bool atShoulders = false;     // the skeleton's shoulders were put at the pivots
    bool armsOut = false;         // the figure holds its arms out
    bool armsSwing = true;        // of a figure with its arms out, the hands swing
};

// The box of all parts' vertices that triangles use.
void PartsBox(const PartData (&parts)[3], double low[3], double high[3]);

// Chooses the size. parts hold the upright model in its own units; shoulderHeight is the
// skeleton's shoulders above the lowest point of the box, or a negative number for none.
ArmFit ChooseArmFit(const PartData (&parts)[3], double shoulderHeight);

// The tear of the body as it stands now (file units).
double BodyTear(const PartData& body);

// Scales and moves every vertex of the parts. False when a position is no longer finite.
bool ApplyFit(const ArmFit& fit, PartData (&parts)[3]);

// "the arm swing stretches 0.4 % of the body (shoulders at the pivots)".
std::string TearWords(double tear, const std::string& where);
