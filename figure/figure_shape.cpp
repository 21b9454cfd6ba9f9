// The meshes of our default figure: body (with the only geometry the arm swing moves),
// hair and face, each built from closed or head-hugging parametric sheets.
#include "figure_shape.h"

#include <cmath>

namespace {

// One ring of a body of revolution: its centre along the axis and its two half-widths.
struct Ring {
    double along;
    double radiusA, radiusB;
};

// The torso from the top of the neck (inside the head) down to the seat. Above 0.9333 it
// stays within +-0.128 of the centre line, so the arm swing never takes hold of it.
constexpr Ring TorsoRings[] = {
    {1.170, 0.000, 0.000}, {1.160, 0.045, 0.045}, {1.130, 0.062, 0.062}, {1.040, 0.066, 0.066},
    {1.000, 0.070, 0.070}, {0.986, 0.080, 0.078}, {0.972, 0.100, 0.088}, {0.958, 0.118, 0.098},
    {0.944, 0.128, 0.106}, {0.924, 0.165, 0.118}, {0.908, 0.188, 0.127}, {0.885, 0.199, 0.133},
    {0.850, 0.204, 0.138}, {0.800, 0.203, 0.140}, {0.750, 0.196, 0.137}, {0.700, 0.188, 0.133},
    {0.650, 0.182, 0.130}, {0.615, 0.183, 0.130}, {0.580, 0.188, 0.130}, {0.540, 0.191, 0.128},
    {0.505, 0.187, 0.123}, {0.478, 0.174, 0.114}, {0.458, 0.150, 0.100}, {0.446, 0.112, 0.078},
    {0.439, 0.062, 0.046}, {0.436, 0.000, 0.000},
};

constexpr Ring LegRings[] = {
    {0.560, 0.000, 0.000}, {0.552, 0.048, 0.048}, {0.535, 0.078, 0.078}, {0.480, 0.086, 0.086},
    {0.400, 0.080, 0.080}, {0.300, 0.074, 0.074}, {0.200, 0.070, 0.070}, {0.175, 0.071, 0.071},
    {0.160, 0.078, 0.078}, {0.120, 0.079, 0.079}, {0.100, 0.074, 0.074}, {0.090, 0.055, 0.055},
    {0.085, 0.000, 0.000},
};

} // namespace

Vec3 HeadPoint(Vec3 direction, double k) {
    return {HeadCentre.x + HeadRadii.x * direction.x * k,
            HeadCentre.y + HeadRadii.y * direction.y * k,
            HeadCentre.z + HeadRadii.z * direction.z * k};
}

Vec3 DirectionFrom(double longitude, double latitude) {
    return {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
            std::cos(latitude) * std::cos(longitude)};
}

double LongitudeOf(Vec3 direction) {
    return std::atan2(direction.x, direction.z);
}

double LatitudeOf(Vec3 direction) {
    return std::asin(direction.y < -1.0 ? -1.0 : (direction.y > 1.0 ? 1.0 : direction.y));
}

namespace {

// 1 within halfWidth of 0, falling to 0 over soft on each side.
double Band01(double distance, double halfWidth, double soft) {
    return 1.0 - Smoothstep(halfWidth - soft, halfWidth + soft, std::fabs(distance));
}

} // namespace

double HairEdgeLatitude(double longitude) {
    const double degrees = std::fabs(longitude) * (180.0 / PI);
    // The fringe sweeps a little lower on one side and ends in soft points.
    const double lock = 0.5 + 0.5 * std::cos(longitude * 13.0);
    const double fringe = 22.5 + 0.09 * longitude * (180.0 / PI) - 5.5 * lock * lock;
    // Above the ears at the sides, down to the nape at the back.
    const double side = 12.0, nape = -58.0;
    double edge = Mix(fringe, side, Smoothstep(42.0, 68.0, degrees));
    // A sideburn in front of each ear.
    edge -= 16.0 * Band01(degrees - 69.0, 3.5, 2.5);
    edge = Mix(edge, nape, Smoothstep(103.0, 128.0, degrees));
    return Radians(edge);
}

// Steeper at the centre than at the rim, so the face gets most of the picture.
constexpr double FACE_WARP = 2.2;

double FaceRadiusOf(double theta) {
    const double rest = 1.0 - Clamp01(theta / FACE_CAP_ANGLE);
    return 0.5 * (1.0 - std::pow(rest, FACE_WARP));
}

double FaceAngleOf(double radius) {
    const double rest = 1.0 - Clamp01(2.0 * radius);
    return FACE_CAP_ANGLE * (1.0 - std::pow(rest, 1.0 / FACE_WARP));
}

bool FaceDirectionOf(double u, double v, Vec3& direction) {
    const double dx = u - 0.5, dy = 0.5 - v;
    const double radius = std::sqrt(dx * dx + dy * dy);
    if (radius > 0.5) {
        return false;
    }
    const double theta = FaceAngleOf(radius);
    const double psi = std::atan2(dy, dx);
    direction = {std::sin(theta) * std::cos(psi), std::sin(theta) * std::sin(psi), std::cos(theta)};
    return true;
}

void RegionUv(const AtlasRegion& region, int pictureSize, double s, double t, double& u,
              double& v) {
    u = (region.x0 + ATLAS_MARGIN + s * (region.width - 2 * ATLAS_MARGIN)) / pictureSize;
    v = (region.y0 + ATLAS_MARGIN + t * (region.height - 2 * ATLAS_MARGIN)) / pictureSize;
}

void RegionLocal(const AtlasRegion& region, int /*pictureSize*/, int px, int py, double& s,
                 double& t) {
    s = (px + 0.5 - region.x0 - ATLAS_MARGIN) / (region.width - 2 * ATLAS_MARGIN);
    t = (py + 0.5 - region.y0 - ATLAS_MARGIN) / (region.height - 2 * ATLAS_MARGIN);
}

void TorsoRadiiAt(double y, double& radiusX, double& radiusZ) {
    const int count = static_cast<int>(std::size(TorsoRings));
    radiusX = 0.0;
    radiusZ = 0.0;
    for (int i = 0; i + 1 < count; ++i) {
        const double upper = TorsoRings[i].along, lower = TorsoRings[i + 1].along;
        if (y <= upper && y >= lower) {
            const double w = (upper - y) / (upper - lower);
            radiusX = Mix(TorsoRings[i].radiusA, TorsoRings[i + 1].radiusA, w);
            radiusZ = Mix(TorsoRings[i].radiusB, TorsoRings[i + 1].radiusB, w);
            return;
        }
    }
}

Vec3 ShoePoint(double along, double sinA, double cosA) {
    const double centreZ = 0.5 * (SHOE_HEEL_Z + SHOE_TOE_Z),
                 halfLength = 0.5 * (SHOE_TOE_Z - SHOE_HEEL_Z);
    const double a = std::fabs(along);
    const double round = std::pow(std::fmax(0.0, 1.0 - std::pow(a, 2.5)), 1.0 / 2.5);
    // The sole stays flat almost to the ends; the toe is lower than the instep.
    const double flat = std::pow(std::fmax(0.0, 1.0 - std::pow(a, 8.0)), 1.0 / 8.0);
    const double width = 0.088 * round * (1.0 + 0.06 * along);
    const double upper = 0.078 * round * (1.0 - 0.3 * std::fmax(0.0, along));
    const double lower = SHOE_LOWER_RADIUS * flat;
    const double y = SHOE_LOWER_RADIUS + (sinA >= 0.0 ? upper : lower) * SignedPower(sinA, 0.75);
    return {SHOE_X + width * SignedPower(cosA, 0.75), y, centreZ + along * halfLength};
}

double ArmLength() {
    return std::hypot(ARM_WRIST_X - ARM_ROOT_X, ARM_WRIST_Y - ARM_ROOT_Y);
}

namespace {

constexpr double LEG_X = 0.093;

// Round a vertical body: x = radiusA sin(phi), z = radiusB cos(phi). The seam goes where
// nobody looks: the back of the torso (phi = s 2pi - pi), the inner side of a leg (phi =
// side (s 2pi - pi/2), so that s = 0.25 is the front of either leg).
void AddUprightBody(AssetMesh& mesh, const char* name, const Ring* rings, int ringCount,
                    int columns, Vec3 axis, double top, double bottom, const AtlasRegion& region,
                    bool isLeg) {
    Grid grid = MakeGrid(ringCount, columns + 1, false, true, true);
    const double side = axis.x < 0.0 ? -1.0 : 1.0;
    for (int row = 0; row < ringCount; ++row) {
        const Ring& ring = rings[row];
        const double t = (top - ring.along) / (top - bottom);
        for (int column = 0; column <= columns; ++column) {
            const double s = static_cast<double>(column) / columns;
            // The duplicate seam column takes exactly the points of column 0.
            const double turn = 2.0 * PI * (column == columns ? 0 : column) / columns;
            const double phi = isLeg ? side * (turn - PI / 2.0) : turn - PI;
            const Vec3 point{axis.x + ring.radiusA * std::sin(phi), ring.along,
                             axis.z + ring.radiusB * std::cos(phi)};
            double u = 0.0, v = 0.0;
            RegionUv(region, BODY_PICTURE_SIZE, s, t, u, v);
            SetGridPoint(grid, row, column, point, u, v);
        }
    }
    AddGridPart(mesh, name, grid, axis);
}

// A body of revolution about a tilted axis: rings along the axis, round in the plane of
// e1 and e2; the seam lies on the -e1 side.
void AddAxisBody(AssetMesh& mesh, const char* name, const Ring* rings, int ringCount, int columns,
                 Vec3 origin, Vec3 axis, Vec3 e1, Vec3 e2, const AtlasRegion& region,
                 double firstAlong, double lastAlong) {
    Grid grid = MakeGrid(ringCount, columns + 1, false, true, true);
    for (int row = 0; row < ringCount; ++row) {
        const Ring& ring = rings[row];
        const double t = (ring.along - firstAlong) / (lastAlong - firstAlong);
        for (int column = 0; column <= columns; ++column) {
            const double s = static_cast<double>(column) / columns;
            const double alpha = 2.0 * PI * (column == columns ? 0.0 : s) + PI;
            const Vec3 point = Add(Add(Add(origin, Scale(axis, ring.along)),
                                       Scale(e1, ring.radiusA * std::cos(alpha))),
                                   Scale(e2, ring.radiusB * std::sin(alpha)));
            double u = 0.0, v = 0.0;
            RegionUv(region, BODY_PICTURE_SIZE, s, t, u, v);
            SetGridPoint(grid, row, column, point, u, v);
        }
    }
    AddGridPart(mesh, name, grid, Add(origin, Scale(axis, 0.5 * (firstAlong + lastAlong))));
}

// Rings of a capsule: a half ball, a tapered tube of the given length, a half ball.
std::vector<Ring> CapsuleRings(double startRadius, double endRadius, double length, int capSteps,
                               int tubeSteps) {
    std::vector<Ring> rings;
    for (int i = 0; i < capSteps; ++i) {
        const double beta = (PI / 2.0) * i / capSteps;
        rings.push_back({-startRadius * std::cos(beta), startRadius * std::sin(beta),
                         startRadius * std::sin(beta)});
    }
    for (int i = 0; i <= tubeSteps; ++i) {
        const double w = static_cast<double>(i) / tubeSteps;
        const double radius = Mix(startRadius, endRadius, w);
        rings.push_back({length * w, radius, radius});
    }
    for (int i = 1; i <= capSteps; ++i) {
        const double beta = (PI / 2.0) * i / capSteps;
        rings.push_back({length + endRadius * std::sin(beta), endRadius * std::cos(beta),
                         endRadius * std::cos(beta)});
    }
    rings.back().radiusA = 0.0;
    rings.back().radiusB = 0.0;
    return rings;
}

void AddArm(AssetMesh& mesh, double side) {
    const Vec3 root{side * ARM_ROOT_X, ARM_ROOT_Y, 0.0};
    const Vec3 wrist{side * ARM_WRIST_X, ARM_WRIST_Y, 0.0};
    const Vec3 axis = Normalize(Sub(wrist, root));
    // e1 points up and away from the arm, e2 to the front.
    Vec3 e1 = Normalize(Vec3{-axis.y, axis.x, 0.0});
    if (e1.y < 0.0) {
        e1 = Scale(e1, -1.0);
    }
    const Vec3 e2{0.0, 0.0, 1.0};
    const double length = ArmLength();

    const std::vector<Ring> armRings =
        CapsuleRings(ARM_ROOT_RADIUS, ARM_WRIST_RADIUS, length, 4, 8);
    AddAxisBody(mesh, side < 0.0 ? "arm_left" : "arm_right", armRings.data(),
                static_cast<int>(armRings.size()), 16, root, axis, e1, e2, ArmRegion,
                -ARM_ROOT_RADIUS, length + ARM_WRIST_RADIUS);

    // A mitten hand, a little flattened, from the wrist to the finger tips.
    const Vec3 palm = Add(wrist, Scale(axis, 0.072));
    std::vector<Ring> handRings;
    const int handSteps = 11;
    for (int i = 0; i <= handSteps; ++i) {
        const double w = -1.0 + 2.0 * i / handSteps;
        const double along = w < 0.0 ? w * 0.075 : w * 0.085;
        const double round = std::sqrt(std::fmax(0.0, 1.0 - w * w));
        handRings.push_back({along, 0.062 * round, 0.046 * round});
    }
    AddAxisBody(mesh, side < 0.0 ? "hand_left" : "hand_right", handRings.data(),
                static_cast<int>(handRings.size()), 14, palm, axis, e1, e2, HandRegion, -0.075,
                0.085);

    // The thumb points forward, as it does on arms hanging relaxed.
    const Vec3 thumbAxis = Normalize(Add(Add(Scale(axis, 0.60), Scale(e2, 0.60)), Scale(e1, 0.30)));
    const Vec3 thumbBase = Add(Add(palm, Scale(axis, -0.030)), Scale(e2, 0.016));
    Vec3 thumbE1 = Normalize(Cross(thumbAxis, e2));
    if (thumbE1.y < 0.0) {
        thumbE1 = Scale(thumbE1, -1.0);
    }
    const Vec3 thumbE2 = Normalize(Cross(thumbAxis, thumbE1));
    const std::vector<Ring> thumbRings = CapsuleRings(0.021, 0.019, 0.045, 3, 2);
    AddAxisBody(mesh, side < 0.0 ? "thumb_left" : "thumb_right", thumbRings.data(),
                static_cast<int>(thumbRings.size()), 10, thumbBase, thumbAxis, thumbE1, thumbE2,
                ThumbRegion, -0.021, 0.064);
}

void AddShoe(AssetMesh& mesh, double side) {
    const int rows = 17, columns = 20; // rows odd so that one ring lies at the middle
    Grid grid = MakeGrid(rows, columns + 1, false, true, true);
    for (int row = 0; row < rows; ++row) {
        const double along = -1.0 + 2.0 * row / (rows - 1);
        for (int column = 0; column <= columns; ++column) {
            // Column 0 lies straight under the shoe, where the seam hides.
            const int turn = column == columns ? 0 : column;
            const double alpha = -PI / 2.0 + 2.0 * PI * turn / columns;
            const double sinA = turn == 0 ? -1.0 : std::sin(alpha);
            const double cosA = turn == 0 ? 0.0 : std::cos(alpha);
            Vec3 point = ShoePoint(along, sinA, cosA);
            if (row == 0 || row == rows - 1) {
                point = ShoePoint(along, 0.0, 0.0);
            }
            point.x *= side;
            double u = 0.0, v = 0.0;
            RegionUv(ShoeRegion, BODY_PICTURE_SIZE, static_cast<double>(column) / columns,
                     0.5 * (along + 1.0), u, v);
            SetGridPoint(grid, row, column, point, u, v);
        }
    }
    AddGridPart(mesh, side < 0.0 ? "shoe_left" : "shoe_right", grid,
                Vec3{side * SHOE_X, SHOE_LOWER_RADIUS, 0.5 * (SHOE_HEEL_Z + SHOE_TOE_Z)});
}

} // namespace

AssetMesh BuildBodyMesh() {
    AssetMesh mesh;
    AddUprightBody(mesh, "torso", TorsoRings, static_cast<int>(std::size(TorsoRings)), 36,
                   Vec3{0.0, 0.0, 0.0}, TORSO_TOP, TORSO_BOTTOM, TorsoRegion, false);
    for (double side : {-1.0, 1.0}) {
        AddUprightBody(mesh, side < 0.0 ? "leg_left" : "leg_right", LegRings,
                       static_cast<int>(std::size(LegRings)), 20, Vec3{side * LEG_X, 0.0, 0.005},
                       LEG_TOP, LEG_BOTTOM, LegRegion, true);
    }
    for (double side : {-1.0, 1.0}) {
        AddShoe(mesh, side);
    }
    for (double side : {-1.0, 1.0}) {
        AddArm(mesh, side);
    }
    ComputeNormals(mesh);
    return mesh;
}

namespace {

// How far the hair stands off the head: fuller at the crown, ridged along the strands.
double HairLift(double longitude, double t) {
    const double ridge = 0.5 + 0.5 * std::cos(16.0 * longitude);
    return 1.060 + 0.065 * (1.0 - t) * (1.0 - t) + 0.014 * t * ridge;
}

// A small curl standing up from the crown and bending forward.
void AddCurl(AssetMesh& mesh) {
    const int rows = 13, columns = 10;
    const double length = 0.150, radius = 0.030, fullBend = Radians(150.0);
    const Vec3 base{HeadCentre.x, HeadCentre.y + HeadRadii.y * HairLift(0.0, 0.0) - 0.015,
                    HeadCentre.z - 0.030};
    // Row 0 is a pole hidden under the hair; rows 1 on follow the bending centre line.
    std::vector<Vec3> centres(rows), tangents(rows);
    std::vector<double> along(rows);
    centres[0] = Add(base, Vec3{0.0, -0.008, 0.0});
    tangents[0] = Vec3{0.0, 1.0, 0.0};
    along[0] = 0.0;
    for (int row = 1; row < rows; ++row) {
        const double s = static_cast<double>(row - 1) / (rows - 2);
        const double bend = fullBend * s * s;
        along[row] = s;
        tangents[row] = Vec3{0.0, std::cos(bend), std::sin(bend)};
        if (row == 1) {
            centres[row] = base;
        } else {
            const double before = along[row - 1];
            const double midBend = 0.5 * (bend + fullBend * before * before);
            centres[row] =
                Add(centres[row - 1],
                    Scale(Vec3{0.0, std::cos(midBend), std::sin(midBend)}, length / (rows - 2)));
        }
    }
    Grid grid = MakeGrid(rows, columns + 1, false, true, true);
    for (int row = 0; row < rows; ++row) {
        const double ringRadius = row == 0 ? 0.0 : radius * std::pow(1.0 - along[row], 0.8);
        const Vec3 e1{1.0, 0.0, 0.0};
        const Vec3 e2 = Cross(tangents[row], e1);
        for (int column = 0; column <= columns; ++column) {
            const double alpha = 2.0 * PI * (column == columns ? 0 : column) / columns;
            const Vec3 point = Add(Add(centres[row], Scale(e1, ringRadius * std::cos(alpha))),
                                   Scale(e2, ringRadius * std::sin(alpha)));
            SetGridPoint(grid, row, column, point, static_cast<double>(column) / columns,
                         0.08 + 0.40 * along[row]);
        }
    }
    AddGridPart(mesh, "curl", grid, base);
}

} // namespace

AssetMesh BuildHairMesh() {
    AssetMesh mesh;
    // Rows from the crown (a pole) down to the hair's edge, then a lip that turns in
    // towards the skin so that the edge shows thickness and no gap.
    const int strandRows = 17, lipRows = 2, columns = 64;
    const int rows = strandRows + lipRows;
    Grid grid = MakeGrid(rows, columns + 1, false, true, false);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column <= columns; ++column) {
            const double s = static_cast<double>(column) / columns;
            const double longitude = 2.0 * PI * (column == columns ? 0 : column) / columns - PI;
            const double edge = HairEdgeLatitude(longitude);
            double latitude = 0.0, lift = 0.0, v = 0.0;
            if (row < strandRows) {
                const double t = static_cast<double>(row) / (strandRows - 1);
                latitude = PI / 2.0 - t * (PI / 2.0 - edge);
                lift = HairLift(longitude, t);
                v = 0.92 * t;
            } else if (row == strandRows) {
                latitude = edge - Radians(1.2);
                lift = 0.5 * (HairLift(longitude, 1.0) + 1.012);
                v = 0.96;
            } else {
                latitude = edge - Radians(1.8);
                lift = 1.012;
                v = 1.0;
            }
            SetGridPoint(grid, row, column, HeadPoint(DirectionFrom(longitude, latitude), lift), s,
                         v);
        }
    }
    AddGridPart(mesh, FigurePartOf(SLOT_HAIR).name, grid, HeadCentre);
    AddCurl(mesh);
    ComputeNormals(mesh);
    return mesh;
}

namespace {

// The nose lifts the face a little around one direction.
double FaceLift(Vec3 direction) {
    const Vec3 nose = DirectionFrom(0.0, NOSE_LATITUDE);
    const double angle = std::acos(std::fmin(1.0, Dot(direction, nose)));
    const double spread = Radians(6.5);
    return 1.0 + 0.075 * std::exp(-(angle / spread) * (angle / spread));
}

void AddEar(AssetMesh& mesh, double side) {
    const int rows = 9, columns = 12;
    const Vec3 centre = Add(HeadPoint(DirectionFrom(side * PI / 2.0, Radians(-8.0)), 1.0),
                            Vec3{-side * 0.004, 0.0, -0.006});
    Grid grid = MakeGrid(rows, columns + 1, false, true, true);
    for (int row = 0; row < rows; ++row) {
        // From the pole inside the head to the pole facing out.
        const double beta = PI * row / (rows - 1);
        const double along = -std::cos(beta),
                     round = row == 0 || row == rows - 1 ? 0.0 : std::sin(beta);
        for (int column = 0; column <= columns; ++column) {
            const double alpha = 2.0 * PI * (column == columns ? 0 : column) / columns;
            const Vec3 point{centre.x + side * 0.026 * along,
                             centre.y + 0.058 * round * std::cos(alpha),
                             centre.z + 0.042 * round * std::sin(alpha)};
            const double u = 0.885 + 0.09 * static_cast<double>(column) / columns;
            const double v = 0.885 + 0.09 * static_cast<double>(row) / (rows - 1);
            SetGridPoint(grid, row, column, point, u, v);
        }
    }
    AddGridPart(mesh, side < 0.0 ? "ear_left" : "ear_right", grid, centre);
}

} // namespace

AssetMesh BuildFaceMesh() {
    AssetMesh mesh;
    // Rings close together where the face is, wider apart under the hair.
    const int rings = 24, columns = 48;
    Grid grid = MakeGrid(rings + 1, columns, true, true, false);
    for (int ring = 0; ring <= rings; ++ring) {
        const double x = static_cast<double>(ring) / rings;
        const double theta = FACE_CAP_ANGLE * (0.45 * x + 0.55 * x * x);
        const double radius = FaceRadiusOf(theta);
        for (int column = 0; column < columns; ++column) {
            const double psi = 2.0 * PI * column / columns;
            const Vec3 direction{std::sin(theta) * std::cos(psi), std::sin(theta) * std::sin(psi),
                                 std::cos(theta)};
            const double u = 0.5 + radius * std::cos(psi), v = 0.5 - radius * std::sin(psi);
            SetGridPoint(grid, ring, column, HeadPoint(direction, FaceLift(direction)), u, v);
        }
    }
    AddGridPart(mesh, FigurePartOf(SLOT_FACE).name, grid, HeadCentre);
    for (double side : {-1.0, 1.0}) {
        AddEar(mesh, side);
    }
    ComputeNormals(mesh);
    return mesh;
}
