// Upright and facing the camera. A format that states its axes is believed; a skeleton
// shows up (lower body to head) and left (right arm to left arm); a bare shape stands
// along its longest side, the end with more of its surface up (head, arms and torso
// outweigh the legs), its wider side across, and faces where its feet point, since
// toes reach further forward than heels reach back.
#include "tools/convert/orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* AXIS_NAMES[3] = {"x", "y", "z"};

std::string AxisWords(int axis, int sign) {
    return std::string(sign < 0 ? "-" : "+") + AXIS_NAMES[axis];
}

// The axis nearest a direction, and its sign; -1 when the direction is none.
int NearestAxis(const double d[3], int& sign, int skip = -1) {
    int best = -1;
    double most = 0.0;
    for (int a = 0; a < 3; ++a) {
        if (a != skip && std::fabs(d[a]) > most) {
            most = std::fabs(d[a]);
            best = a;
        }
    }
    sign = best >= 0 && d[best] < 0.0 ? -1 : 1;
    return best;
}

struct Mass {
    double area = 0.0;
    double centre[3] = {0, 0, 0};
};

// The box of the shape and the area-weighted centre of its triangles.
void Measure(const std::vector<ShapeView>& shape, double low[3], double high[3], Mass& mass) {
    for (int a = 0; a < 3; ++a) {
        low[a] = HUGE_VAL, high[a] = -HUGE_VAL;
    }
    for (const ShapeView& view : shape) {
        const std::vector<FigureVertex>& v = *view.vertices;
        const std::vector<std::uint32_t>& t = *view.triangles;
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const float* p[3] = {&v[t[i]].x, &v[t[i + 1]].x, &v[t[i + 2]].x};
            double e1[3], e2[3];
            for (int a = 0; a < 3; ++a) {
                e1[a] = double(p[1][a]) - p[0][a];
                e2[a] = double(p[2][a]) - p[0][a];
                for (int c = 0; c < 3; ++c) {
                    low[a] = std::min(low[a], double(p[c][a]));
                    high[a] = std::max(high[a], double(p[c][a]));
                }
            }
            const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                         cz = e1[0] * e2[1] - e1[1] * e2[0];
            const double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
            mass.area += area;
            for (int a = 0; a < 3; ++a) {
                mass.centre[a] += area * (double(p[0][a]) + p[1][a] + p[2][a]) / 3.0;
            }
        }
    }
    if (mass.area > 0.0) {
        for (double& c : mass.centre) {
            c /= mass.area;
        }
    }
}

// Of the triangles in the lowest share of the height along the up axis, the
// area-weighted centre along axis, less the whole shape's centre: where the feet point.
double FeetLead(const std::vector<ShapeView>& shape, int up, int upSign, int axis,
                const double low[3], const double high[3], const Mass& mass) {
    const double height = high[up] - low[up];
    double area = 0.0, sum = 0.0;
    for (const ShapeView& view : shape) {
        const std::vector<FigureVertex>& v = *view.vertices;
        const std::vector<std::uint32_t>& t = *view.triangles;
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
            const float* p[3] = {&v[t[i]].x, &v[t[i + 1]].x, &v[t[i + 2]].x};
            const double along = (double(p[0][up]) + p[1][up] + p[2][up]) / 3.0;
            const double fromFeet = upSign > 0 ? along - low[up] : high[up] - along;
            if (fromFeet > 0.08 * height) {
                continue;
            }
            double e1[3], e2[3];
            for (int a = 0; a < 3; ++a) {
                e1[a] = double(p[1][a]) - p[0][a];
                e2[a] = double(p[2][a]) - p[0][a];
            }
            const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                         cz = e1[0] * e2[1] - e1[1] * e2[0];
            const double a = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
            area += a;
            sum += a * (double(p[0][axis]) + p[1][axis] + p[2][axis]) / 3.0;
        }
    }
    return area > 0.0 ? sum / area - mass.centre[axis] : 0.0;
}

// How far, as a share of the height, the centre of the surface lies beside the box of
// the vertices in the lowest 3 % of the height along up: 0 for a figure standing on it.
double StandingScore(const std::vector<ShapeView>& shape, int up, int sign, const double low[3],
                     const double high[3], const Mass& mass) {
    const double height = high[up] - low[up];
    double footLow[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL},
           footHigh[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const ShapeView& view : shape) {
        for (std::uint32_t index : *view.triangles) {
            const float* p = &(*view.vertices)[index].x;
            const double fromGround = sign > 0 ? p[up] - low[up] : high[up] - p[up];
            if (fromGround > 0.03 * height) {
                continue;
            }
            for (int a = 0; a < 3; ++a) {
                footLow[a] = std::min(footLow[a], double(p[a]));
                footHigh[a] = std::max(footHigh[a], double(p[a]));
            }
        }
    }
    double distance = 0.0;
    for (int a = 0; a < 3; ++a) {
        if (a == up) {
            continue;
        }
        const double c = mass.centre[a];
        const double beside = c < footLow[a]    ? footLow[a] - c
                              : c > footHigh[a] ? c - footHigh[a]
                                                : 0.0;
        distance = std::max(distance, beside);
    }
    return distance / height;
}

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

bool ReadUpAxis(const std::string& text, int& axis, int& sign) {
    std::string t = text;
    sign = 1;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        sign = t[0] == '-' ? -1 : 1;
        t = t.substr(1);
    }
    for (int a = 0; a < 3; ++a) {
        if (t == AXIS_NAMES[a] || (t.size() == 1 && t[0] == AXIS_NAMES[a][0] - 32)) {
            axis = a;
            return true;
        }
    }
    return false;
}

Orientation ChooseOrientation(const OrientationClues& clues, const std::vector<ShapeView>& shape,
                              int upAxis, int upSign, double turnDegrees) {
    Orientation out;
    double low[3], high[3];
    Mass mass;
    Measure(shape, low, high, mass);

    // Up.
    int up = 1, upS = 1;
    std::string upFrom;
    if (upAxis >= 0) {
        up = upAxis, upS = upSign;
        upFrom = "as --up says";
    } else if (clues.stated) {
        upFrom = "as the " + clues.format + " file states";
    } else if (clues.hasHead && clues.hasLower) {
        const double d[3] = {clues.head[0] - clues.lower[0], clues.head[1] - clues.lower[1],
                             clues.head[2] - clues.lower[2]};
        up = NearestAxis(d, upS);
        upFrom = "from its skeleton, lower body to head";
    }
    if (upFrom.empty() || up < 0) {
        // Up is one of the two longer sides (arms held out make the span as long as the
        // height), the one on whose lowest end the figure stands: its centre of surface
        // lies above what touches the ground (the feet), not beside it (a hand, an axe).
        // Of a figure that stands on both ends (head and feet), the file's own sign: a
        // model is seldom made upside down, often with another axis up.
        int thinnest = 0;
        for (int a = 1; a < 3; ++a) {
            if (high[a] - low[a] < high[thinnest] - low[thinnest]) {
                thinnest = a;
            }
        }
        const double longest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
        double best = HUGE_VAL;
        for (int a = 0; a < 3; ++a) {
            for (int sign : {1, -1}) {
                if (a == thinnest || !(high[a] - low[a] > 0.0)) {
                    continue;
                }
                // Between ends it stands on alike, the longer side (a figure lying on its
                // back stands on it too).
                const double score = StandingScore(shape, a, sign, low, high, mass) +
                                     (sign < 0 ? 0.02 : 0.0) - 0.01 * (high[a] - low[a]) / longest;
                if (score < best) {
                    best = score;
                    up = a;
                    upS = sign;
                }
            }
        }
        upFrom = "from its shape: it stands on that end";
    }

    // Front.
    int front = 2, frontS = 1;
    std::string frontFrom;
    if (clues.stated && upAxis < 0) {
        frontFrom = "as the file states";
    } else if (clues.hasLeft && clues.hasRight) {
        const double d[3] = {clues.left[0] - clues.right[0], clues.left[1] - clues.right[1],
                             clues.left[2] - clues.right[2]};
        int leftS = 1;
        const int left = NearestAxis(d, leftS, up);
        if (left >= 0) {
            double l[3] = {0, 0, 0}, u[3] = {0, 0, 0}, f[3];
            l[left] = leftS, u[up] = upS;
            Cross(l, u, f);
            front = NearestAxis(f, frontS);
            frontFrom = "from its skeleton, right arm to left";
        }
    }
    if (frontFrom.empty()) {
        int a = -1, b = -1;
        for (int axis = 0; axis < 3; ++axis) {
            if (axis != up) {
                (a < 0 ? a : b) = axis;
            }
        }
        // The wider side is across; the other is front to back.
        const int across = high[a] - low[a] >= high[b] - low[b] ? a : b;
        front = across == a ? b : a;
        const double lead = FeetLead(shape, up, upS, front, low, high, mass);
        const double depth = high[front] - low[front];
        if (clues.habitFront >= 0 && clues.habitFront != up) {
            front = clues.habitFront;
            frontS = clues.habitFrontSign;
            frontFrom = "as " + clues.format + " models face";
        } else if (std::fabs(lead) > 0.02 * depth) {
            frontS = lead > 0.0 ? 1 : -1;
            frontFrom = "from its shape: where its feet point";
        } else {
            // No telling front from back: the side nearer the file's own +z.
            frontS = 1;
            frontFrom = "from its shape: its narrower side, front and back alike";
        }
    }
    double u[3] = {0, 0, 0}, f[3] = {0, 0, 0}, l[3];
    u[up] = upS;
    f[front] = frontS;
    Cross(u, f, l);
    for (int c = 0; c < 3; ++c) {
        out.rows[0][c] = l[c];
        out.rows[1][c] = u[c];
        out.rows[2][c] = f[c];
    }
    // About the vertical, after all else: positive turns the front towards +x.
    const double turn = turnDegrees * 3.14159265358979323846 / 180.0;
    if (turn != 0.0) {
        const double c = std::cos(turn), s = std::sin(turn);
        for (int k = 0; k < 3; ++k) {
            const double x = out.rows[0][k], z = out.rows[2][k];
            out.rows[0][k] = c * x + s * z;
            out.rows[2][k] = -s * x + c * z;
        }
    }
    char turned[64] = "";
    if (turnDegrees != 0.0) {
        std::snprintf(turned, sizeof turned, ", then turned by %g degrees (--turn)", turnDegrees);
    }
    out.words = "upright and facing the camera: the model's " + AxisWords(up, upS) + " is up (" +
                upFrom + "), its " + AxisWords(front, frontS) + " faces the camera (" + frontFrom +
                ")" + turned;
    return out;
}

void TurnVertices(const Orientation& orientation, std::vector<FigureVertex>& vertices) {
    const double(*r)[3] = orientation.rows;
    for (FigureVertex& v : vertices) {
        const double p[3] = {v.x, v.y, v.z}, n[3] = {v.nx, v.ny, v.nz};
        float* outP = &v.x;
        float* outN = &v.nx;
        for (int row = 0; row < 3; ++row) {
            outP[row] = static_cast<float>(r[row][0] * p[0] + r[row][1] * p[1] + r[row][2] * p[2]);
            outN[row] = static_cast<float>(r[row][0] * n[0] + r[row][1] * n[1] + r[row][2] * n[2]);
        }
    }
}
