// The fit for the arm swing. Every height from FIT_LOWEST to FIT_HIGHEST is tried in steps,
// the model standing on the ground on the centre line; the least torn wins, and of sizes
// that tear alike the one nearest our own figure's height. A figure that holds its arms
// out (a T pose) must keep its hands in the swing, or the tool would shrink its arms out of
// reach.
#include "tools/convert/arm_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/arm_tear.h"

namespace {

void Placement(const double low[3], const double high[3], double scale, ArmFit& fit) {
    fit.scale = scale;
    fit.offset[0] = -0.5 * (low[0] + high[0]) * scale;
    fit.offset[1] = -low[1] * scale;
    fit.offset[2] = -0.5 * (low[2] + high[2]) * scale;
}

std::vector<float> PlacedBody(const PartData& body, const ArmFit& fit) {
    std::vector<float> positions(body.vertices.size() * 3);
    for (std::size_t i = 0; i < body.vertices.size(); ++i) {
        const float* p = &body.vertices[i].x;
        for (int a = 0; a < 3; ++a) {
            positions[3 * i + a] = static_cast<float>(p[a] * fit.scale + fit.offset[a]);
        }
    }
    return positions;
}

// Of the vertices in the outer tenth of the figure's width, the share that the swing
// moves, at this placement.
double HandsInSwing(const PartData& body, const ArmFit& fit, double halfWidth) {
    const std::vector<float> positions = PlacedBody(body, fit);
    const std::vector<bool> moved = ArmSwingMovedVertices(positions.data(), body.vertices.size());
    std::size_t outer = 0, swinging = 0;
    for (std::size_t i = 0; i < body.vertices.size(); ++i) {
        if (std::fabs(positions[3 * i]) >= 0.9 * halfWidth * fit.scale) {
            ++outer;
            swinging += moved[i] ? 1 : 0;
        }
    }
    return outer > 0 ? static_cast<double>(swinging) / outer : 0.0;
}

// A figure holds its arms out when it is wide for its height and what lies furthest to
// its sides (its hands) is up at the shoulders, not hanging down.
bool HoldsArmsOut(const PartData& body, const double low[3], const double high[3]) {
    const double height = high[1] - low[1], halfWidth = 0.5 * (high[0] - low[0]);
    const double centre = 0.5 * (low[0] + high[0]);
    if (!(high[0] - low[0] >= 0.6 * height)) {
        return false;
    }
    double sum = 0.0;
    std::size_t outer = 0;
    for (std::uint32_t index : body.triangles) {
        const FigureVertex& v = body.vertices[index];
        if (std::fabs(v.x - centre) >= 0.9 * halfWidth) {
            sum += v.y - low[1];
            ++outer;
        }
    }
    return outer > 0 && sum / outer >= 0.7 * height;
}

double TearAt(const PartData& body, const ArmFit& fit) {
    const std::vector<float> positions = PlacedBody(body, fit);
    return ArmSwingTear(positions.data(), body.vertices.size(), body.triangles.data(),
                        body.triangles.size() / 3);
}

} // namespace

void PartsBox(const PartData (&parts)[3], double low[3], double high[3]) {
    for (int a = 0; a < 3; ++a) {
        low[a] = HUGE_VAL, high[a] = -HUGE_VAL;
    }
    for (const PartData& part : parts) {
        for (std::uint32_t index : part.triangles) {
            const float* p = &part.vertices[index].x;
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], static_cast<double>(p[a]));
                high[a] = std::max(high[a], static_cast<double>(p[a]));
            }
        }
    }
}

ArmFit ChooseArmFit(const PartData (&parts)[3], double shoulderHeight) {
    double low[3], high[3];
    PartsBox(parts, low, high);
    const double height = high[1] - low[1];
    const double halfWidth = 0.5 * (high[0] - low[0]);
    ArmFit best;
    Placement(low, high, FIGURE_HEIGHT / height, best);
    best.armsOut = HoldsArmsOut(parts[0], low, high);
    best.tear = HUGE_VAL;
    bool bestSwings = false;
    for (int step = 0; step <= FIT_STEPS; ++step) {
        ArmFit fit = best;
        const double to = FIT_LOWEST + (FIT_HIGHEST - FIT_LOWEST) * step / FIT_STEPS;
        Placement(low, high, to / height, fit);
        fit.tear = TearAt(parts[0], fit);
        fit.armsSwing = !fit.armsOut || HandsInSwing(parts[0], fit, halfWidth) >= 0.5;
        // A size where the arms swing beats one where they do not; then the least torn;
        // then the nearest our figure's height.
        const bool better =
            fit.armsSwing != bestSwings ? fit.armsSwing
            : std::fabs(fit.tear - best.tear) >= FIT_TEAR_ALIKE
                ? fit.tear < best.tear
                : std::fabs(to - FIGURE_HEIGHT) < std::fabs(best.scale * height - FIGURE_HEIGHT);
        if (better || best.tear == HUGE_VAL) {
            best = fit;
            bestSwings = fit.armsSwing;
        }
    }
    // A skeleton's shoulders at the pivots' height (1 file unit above the ground), unless
    // that leaves the heights a fit may give, or tears clearly more.
    if (shoulderHeight > 0.0) {
        ArmFit fit = best;
        Placement(low, high, 1.0 / shoulderHeight, fit);
        const double to = fit.scale * height;
        if (to >= FIT_LOWEST && to <= FIT_HIGHEST) {
            fit.tear = TearAt(parts[0], fit);
            fit.armsSwing = !fit.armsOut || HandsInSwing(parts[0], fit, halfWidth) >= 0.5;
            fit.atShoulders = true;
            if ((fit.armsSwing || !best.armsSwing) && fit.tear <= best.tear + 0.01) {
                best = fit;
            }
        }
    }
    return best;
}

double BodyTear(const PartData& body) {
    std::vector<float> positions(body.vertices.size() * 3);
    for (std::size_t i = 0; i < body.vertices.size(); ++i) {
        positions[3 * i] = body.vertices[i].x;
        positions[3 * i + 1] = body.vertices[i].y;
        positions[3 * i + 2] = body.vertices[i].z;
    }
    return ArmSwingTear(positions.data(), body.vertices.size(), body.triangles.data(),
                        body.triangles.size() / 3);
}

bool ApplyFit(const ArmFit& fit, PartData (&parts)[3]) {
    for (PartData& part : parts) {
        for (FigureVertex& vertex : part.vertices) {
            float* p = &vertex.x;
            for (int a = 0; a < 3; ++a) {
                const double value = p[a] * fit.scale + fit.offset[a];
                if (!std::isfinite(value)) {
                    return false;
                }
                p[a] = static_cast<float>(value);
            }
        }
    }
    return true;
}

std::string TearWords(double tear, const std::string& where) {
    char words[200];
    std::snprintf(words, sizeof words, "the arm swing stretches %.1f %% of the body%s%s%s",
                  100.0 * tear, where.empty() ? "" : " (", where.c_str(), where.empty() ? "" : ")");
    return words;
}
