// The shape of our default figure in file units (feet at 0, shoulder pivots at x = +-0.1333,
// height 1.0), shared by the meshes and by the pictures painted onto them.
#pragma once

#include "asset_mesh.h"
#include "mesh/figure_parts.h"

// The head: an ellipsoid centred a little above 1.2, the tilt pivot.
constexpr Vec3 HeadCentre{0.0, 1.30, 0.0};
constexpr Vec3 HeadRadii{0.300, 0.285, 0.285};

// A point of the head in the direction d (unit), pushed out by the factor k.
Vec3 HeadPoint(Vec3 direction, double k);

// Direction from longitude (0 at the front, +z; positive towards +x) and latitude.
Vec3 DirectionFrom(double longitude, double latitude);
double LongitudeOf(Vec3 direction);
double LatitudeOf(Vec3 direction);

// Lowest latitude the hair covers at a longitude (radians): fringe, sides, nape.
double HairEdgeLatitude(double longitude);

// The face picture maps the front of the head as a disc: the direction at angle theta
// from the front lies at radius FaceRadiusOf(theta) from the picture's centre.
constexpr double FACE_CAP_ANGLE = 140.0 * (3.14159265358979323846 / 180.0);
double FaceRadiusOf(double theta);
double FaceAngleOf(double radius);
// The head direction of a point (u, v) of the face picture; false outside the disc.
bool FaceDirectionOf(double u, double v, Vec3& direction);

// Nose: a soft bump on the face below the eyes.
constexpr double NOSE_LATITUDE = -11.0 * (3.14159265358979323846 / 180.0);

// Regions of the 256 x 256 body picture, in pixels; meshes map into them inset by a margin.
struct AtlasRegion {
    int x0, y0, width, height;
};
constexpr int BODY_PICTURE_SIZE = FigurePartOf(SLOT_BODY).pictureSize;
constexpr AtlasRegion TorsoRegion{0, 0, 128, 160};
constexpr AtlasRegion LegRegion{128, 0, 64, 128};
constexpr AtlasRegion ArmRegion{192, 0, 64, 160};
constexpr AtlasRegion ShoeRegion{0, 160, 128, 64};
constexpr AtlasRegion HandRegion{128, 128, 64, 64};
constexpr AtlasRegion ThumbRegion{192, 160, 64, 64};
constexpr int ATLAS_MARGIN = 2;

// Picture (u, v) of the local position (s, t) in [0, 1] of a region, and back.
void RegionUv(const AtlasRegion& region, int pictureSize, double s, double t, double& u, double& v);
void RegionLocal(const AtlasRegion& region, int pictureSize, int px, int py, double& s, double& t);

// Heights the clothes change at.
constexpr double TORSO_TOP = 1.170, TORSO_BOTTOM = 0.436;
constexpr double COLLAR_TOP = 0.990, COLLAR_BOTTOM = 0.966;
constexpr double SHIRT_HEM = 0.605, BELT_BOTTOM = 0.572;
constexpr double LEG_TOP = 0.560, LEG_BOTTOM = 0.085;
constexpr double TROUSER_CUFF_TOP = 0.165;
constexpr double STRIPE_PERIOD = 0.052;

// Arms in their rest pose: from the shoulder ball to the wrist.
constexpr double ARM_ROOT_X = 0.212, ARM_ROOT_Y = 1.036, ARM_WRIST_X = 0.640, ARM_WRIST_Y = 1.100;
constexpr double ARM_ROOT_RADIUS = 0.066, ARM_WRIST_RADIUS = 0.047;
double ArmLength();

// Half-widths of the torso at a height (0 outside it).
void TorsoRadiiAt(double y, double& radiusX, double& radiusZ);

// A point of the right shoe: along runs from -1 (heel) to 1 (toe); (cosA, sinA) goes
// round the cross-section, (0, -1) straight under the sole.
Vec3 ShoePoint(double along, double sinA, double cosA);

// Shoes: along z from heel to toe, the sole flat at height 0.
constexpr double SHOE_X = 0.100, SHOE_HEEL_Z = -0.095, SHOE_TOE_Z = 0.200;
constexpr double SHOE_LOWER_RADIUS = 0.050;

AssetMesh BuildBodyMesh();
AssetMesh BuildHairMesh();
AssetMesh BuildFaceMesh();
