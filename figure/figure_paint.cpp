// The pictures of our default figure, painted texel by texel from the shape they wrap.
#include "figure_paint.h"

#include <cmath>

#include "figure_shape.h"

namespace {

// Painted light from above and in front, symmetric in x so that mirrored parts match.
const Vec3 LightDirection = Normalize(Vec3{0.0, 0.55, 0.83});

double Light(Vec3 normal) {
    const double facing = Dot(Normalize(normal), LightDirection);
    return 0.74 + 0.32 * (facing > 0.0 ? facing : 0.0);
}

// 1 within halfWidth of 0, falling off smoothly over soft on each side.
double Band(double distance, double halfWidth, double soft) {
    return 1.0 - Smoothstep(halfWidth - soft, halfWidth + soft, std::fabs(distance));
}

// 1 inside the ellipse, with a soft rim (in units of the radii).
double Ellipse(double x, double y, double cx, double cy, double rx, double ry, double soft) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return 1.0 - Smoothstep(1.0 - soft, 1.0 + soft, std::sqrt(dx * dx + dy * dy));
}

// Five-pointed star of radius 1, a point upwards: 1 inside, soft edge of width soft.
double Star(double x, double y, double soft) {
    const double sector = 2.0 * PI / 5.0;
    const double radius = std::sqrt(x * x + y * y);
    double angle = std::fmod(std::atan2(x, y) + 2.0 * PI + sector / 2.0, sector) - sector / 2.0;
    angle = std::fabs(angle);
    // Inside when left of the edge from the point (1, 0) to the notch at half a sector.
    const double notch = 0.45;
    const double p2x = notch * std::cos(sector / 2.0) - 1.0, p2y = notch * std::sin(sector / 2.0);
    const double qx = radius * std::cos(angle) - 1.0, qy = radius * std::sin(angle);
    const double distance = (p2x * qy - p2y * qx) / std::sqrt(p2x * p2x + p2y * p2y);
    return Smoothstep(-soft, soft, distance);
}

// Fine strands: ripples in u of whole frequencies, so nothing shows at the seam u = 0 = 1.
double Strands(double u, double t) {
    const double w = u + 0.010 * std::sin(2.0 * PI * 3.0 * u) * t;
    return 0.45 * std::sin(2.0 * PI * 37.0 * w + 0.8 * std::sin(2.0 * PI * 5.0 * w)) +
           0.33 * std::sin(2.0 * PI * 71.0 * w + 1.7) + 0.22 * std::sin(2.0 * PI * 113.0 * w + 0.4);
}

const Colour Skin = Rgb(255, 212, 178);
const Colour SkinShadow = Rgb(230, 164, 136);
const Colour StripeRed = Rgb(222, 58, 68);
const Colour StripeCream = Rgb(255, 246, 228);
const Colour CollarRed = Rgb(196, 40, 52);
const Colour StarYellow = Rgb(255, 206, 48);
const Colour StarEdge = Rgb(236, 140, 30);
const Colour BeltBrown = Rgb(92, 56, 34);
const Colour Buckle = Rgb(246, 204, 80);
const Colour Denim = Rgb(48, 74, 142);
const Colour DenimLight = Rgb(80, 110, 180);
const Colour Stitch = Rgb(232, 178, 92);
const Colour ShoeYellow = Rgb(250, 192, 40);
const Colour ShoeTongue = Rgb(252, 218, 110);
const Colour Rubber = Rgb(246, 244, 238);
const Colour Tread = Rgb(150, 146, 140);
const Colour Lace = Rgb(255, 255, 255);
const Colour HairDark = Rgb(66, 36, 20);
const Colour HairMid = Rgb(128, 72, 36);
const Colour HairLight = Rgb(184, 116, 58);
const Colour HairShine = Rgb(236, 176, 104);
const Colour EyeDark = Rgb(44, 30, 36);
const Colour EyeBrown = Rgb(98, 60, 44);
const Colour BrowBrown = Rgb(100, 58, 32);
const Colour Blush = Rgb(255, 138, 150);
const Colour MouthDark = Rgb(112, 30, 42);
const Colour MouthEdge = Rgb(78, 22, 30);
const Colour Tongue = Rgb(236, 106, 118);
const Colour EarPink = Rgb(242, 160, 150);

Colour PaintTorso(double s, double t) {
    const double phi = 2.0 * PI * s - PI;
    const double y = TORSO_TOP - t * (TORSO_TOP - TORSO_BOTTOM);
    double radiusX = 0.0, radiusZ = 0.0, aboveX = 0.0, aboveZ = 0.0;
    TorsoRadiiAt(y, radiusX, radiusZ);
    TorsoRadiiAt(y + 0.01, aboveX, aboveZ);
    const Vec3 normal{std::sin(phi), (radiusX - aboveX) / 0.01, std::cos(phi)};
    // Distance round the body from the front, so that patterns keep their shape.
    const double across = phi * 0.5 * (radiusX + radiusZ);
    Colour colour = Skin;
    if (y >= COLLAR_TOP) {
        // The neck lies in the head's shadow near the chin.
        colour = MixColour(Skin, SkinShadow, 0.35 + 0.65 * Smoothstep(0.975, 1.02, y));
    } else if (y >= COLLAR_BOTTOM) {
        colour = ShadeColour(CollarRed, 0.92 + 0.08 * std::cos(phi * 48.0));
    } else if (y >= SHIRT_HEM) {
        const double phase = std::fmod((COLLAR_BOTTOM - y) / STRIPE_PERIOD, 1.0);
        colour = MixColour(StripeCream, StripeRed, Band(phase - 0.75, 0.25, 0.05));
        colour =
            MixColour(colour, CollarRed, 1.0 - Smoothstep(SHIRT_HEM + 0.014, SHIRT_HEM + 0.020, y));
        const double starY = (y - 0.775) / 0.062, starX = across / 0.062;
        colour = MixColour(colour, StarEdge, Star(starX * 0.86, starY * 0.86, 0.03));
        colour = MixColour(colour, StarYellow, Star(starX, starY, 0.03));
    } else if (y >= BELT_BOTTOM) {
        colour = BeltBrown;
        const double middle = 0.5 * (BELT_BOTTOM + SHIRT_HEM);
        const double edges = Band(std::fabs(y - middle) - 0.010, 0.0016, 0.001);
        const double dashes = Band(std::fmod(std::fabs(across) / 0.014, 1.0) - 0.5, 0.3, 0.1);
        colour = MixColour(colour, ShadeColour(Stitch, 0.85), edges * dashes);
        const double buckle = Ellipse(across, y, 0.0, middle, 0.038, 0.022, 0.15);
        const double hole = Ellipse(across, y, 0.0, middle, 0.022, 0.010, 0.2);
        colour = MixColour(colour, Buckle, buckle * (1.0 - hole));
    } else {
        const double twill = 0.05 * std::sin(2.0 * PI * (s * 90.0 + y * 260.0));
        colour = ShadeColour(Denim, 1.0 + twill);
        // Fly stitching in front, side seams, two pockets at the back.
        const double flyX = 0.032 * Smoothstep(0.455, 0.50, y);
        double stitch = Band(across - flyX, 0.0022, 0.001) * Smoothstep(0.462, 0.47, y);
        stitch = std::fmax(
            stitch, Band((std::fabs(phi) - PI / 2.0) * std::fmax(radiusX, 0.1), 0.0016, 0.001));
        const double back = (phi > 0.0 ? PI - phi : -PI - phi) * 0.5 * (radiusX + radiusZ);
        for (double pocket : {-0.075, 0.075}) {
            const double dx = back - pocket, dy = y - 0.50;
            const double outside = Band(dx, 0.046, 0.0015) * Band(dy, 0.040, 0.0015);
            const double inside = Band(dx, 0.041, 0.0015) * Band(dy, 0.035, 0.0015);
            stitch = std::fmax(stitch, outside - inside);
        }
        colour = MixColour(colour, Stitch, 0.8 * stitch);
        // Shade under the belt.
        colour = ShadeColour(colour,
                             0.80 + 0.20 * Smoothstep(BELT_BOTTOM - 0.003, BELT_BOTTOM - 0.022, y));
    }
    return ShadeColour(colour, Light(normal));
}

Colour PaintLeg(double s, double t) {
    // s = 0 the inner side, 0.25 the front, 0.5 the outer side, 0.75 the back.
    const double y = LEG_TOP - t * (LEG_TOP - LEG_BOTTOM);
    const double phi = 2.0 * PI * s - PI / 2.0;
    const Vec3 normal{std::sin(phi), 0.0, std::cos(phi)};
    const double twill = 0.05 * std::sin(2.0 * PI * (s * 48.0 + y * 260.0));
    Colour colour = ShadeColour(Denim, 1.0 + twill);
    // A worn, lighter knee.
    colour = MixColour(colour, DenimLight, 0.5 * Ellipse(s, y, 0.25, 0.31, 0.11, 0.075, 0.6));
    // The doubled outer seam.
    const double outer = (s - 0.5) * 2.0 * PI * 0.075;
    double stitch =
        std::fmax(Band(outer - 0.004, 0.0013, 0.001), Band(outer + 0.004, 0.0013, 0.001));
    if (y < TROUSER_CUFF_TOP) {
        colour = ShadeColour(DenimLight, 0.92 + twill);
        stitch = std::fmax(stitch, Band(y - (TROUSER_CUFF_TOP - 0.009), 0.0015, 0.001));
        colour = ShadeColour(
            colour, 0.86 + 0.14 * Smoothstep(TROUSER_CUFF_TOP, TROUSER_CUFF_TOP - 0.012, y));
    }
    colour = MixColour(colour, Stitch, 0.75 * stitch);
    return ShadeColour(colour, Light(normal));
}

Colour PaintArm(double s, double t) {
    const double length = ArmLength();
    const double along = -ARM_ROOT_RADIUS + t * (length + ARM_ROOT_RADIUS + ARM_WRIST_RADIUS);
    // alpha = pi is the underside (the seam); alpha = 0 the top.
    const double alpha = 2.0 * PI * s + PI;
    const Vec3 normal{0.0, std::cos(alpha), std::sin(alpha)};
    Colour colour = StripeRed;
    if (along < length - 0.058) {
        const double phase = std::fmod((along + 1.0) / (0.9 * STRIPE_PERIOD), 1.0);
        colour = MixColour(StripeCream, StripeRed, Band(phase - 0.75, 0.25, 0.06));
    } else if (along < length - 0.012) {
        colour = ShadeColour(CollarRed, 0.92 + 0.08 * std::cos(alpha * 16.0));
    } else {
        colour = Skin;
    }
    return ShadeColour(colour, Light(normal));
}

Colour PaintHand(double s, double t, bool thumb) {
    const double alpha = 2.0 * PI * s + PI;
    // The thumb is seen end on from the front: keep it as light as the back of the hand.
    const Vec3 normal =
        thumb ? LightDirection : Vec3{0.2 * (t - 0.5), std::cos(alpha), std::sin(alpha)};
    Colour colour = MixColour(Skin, SkinShadow, 0.25 * Smoothstep(0.3, 1.0, t));
    if (!thumb) {
        // Three grooves between the fingers of the mitten, top and bottom.
        const double across = std::sin(alpha);
        double groove = 0.0;
        for (double at : {-0.36, 0.0, 0.36}) {
            groove = std::fmax(groove, Band(across - at, 0.025, 0.02));
        }
        groove *= Smoothstep(0.50, 0.62, t) * Smoothstep(0.25, 0.6, std::fabs(std::cos(alpha)));
        colour = MixColour(colour, SkinShadow, 0.9 * groove);
    }
    return ShadeColour(colour, Light(normal));
}

Colour PaintShoe(double s, double t) {
    const double along = 2.0 * t - 1.0;
    const double alpha = -PI / 2.0 + 2.0 * PI * s;
    const Vec3 point = ShoePoint(along, std::sin(alpha), std::cos(alpha));
    const double centreZ = 0.5 * (SHOE_HEEL_Z + SHOE_TOE_Z);
    const Vec3 normal{std::cos(alpha), std::sin(alpha) + 0.3, 0.4 * along};
    const double side = point.x - SHOE_X;
    Colour colour = ShoeYellow;
    // The tongue and the laces over the instep.
    const double instep = Band(side, 0.030, 0.004) * Band(along - 0.12, 0.36, 0.04) *
                          Smoothstep(0.0, 0.3, std::sin(alpha));
    colour = MixColour(colour, ShoeTongue, instep);
    const double laceRows = std::fmod((along + 1.0) / 0.11, 1.0);
    const double lace = Band(laceRows - 0.5, 0.14, 0.06) * Band(side, 0.026, 0.004) *
                        Band(along - 0.12, 0.32, 0.02) * Smoothstep(0.2, 0.5, std::sin(alpha));
    colour = MixColour(colour, Lace, lace);
    // Rubber toe cap and sole, a tread line at the bottom.
    const double toe = Smoothstep(0.42, 0.46, along) * (1.0 - Smoothstep(0.050, 0.056, point.y));
    colour = MixColour(colour, Rubber, toe);
    const double sole = 1.0 - Smoothstep(0.020, 0.024, point.y);
    colour = MixColour(colour, Rubber, sole);
    colour = MixColour(colour, Tread, 1.0 - Smoothstep(0.004, 0.007, point.y));
    colour = MixColour(colour, ShadeColour(ShoeYellow, 0.7),
                       Band(point.y - 0.026, 0.002, 0.0015) * (1.0 - toe));
    (void)centreZ;
    return ShadeColour(colour, Light(normal));
}

void PaintRegion(Picture& picture, const AtlasRegion& region, int part) {
    for (int py = region.y0; py < region.y0 + region.height; ++py) {
        for (int px = region.x0; px < region.x0 + region.width; ++px) {
            double s = 0.0, t = 0.0;
            RegionLocal(region, picture.width, px, py, s, t);
            // The margin continues the pattern: round parts wrap, the ends hold.
            const double wrapped = s - std::floor(s);
            const double held = Clamp01(t);
            Colour colour = Skin;
            switch (part) {
            case 0:
                colour = PaintTorso(wrapped, held);
                break;
            case 1:
                colour = PaintLeg(wrapped, held);
                break;
            case 2:
                colour = PaintArm(wrapped, held);
                break;
            case 3:
                colour = PaintShoe(wrapped, held);
                break;
            case 4:
                colour = PaintHand(wrapped, held, false);
                break;
            default:
                colour = PaintHand(wrapped, held, true);
                break;
            }
            SetPixel(picture, px, py, colour);
        }
    }
}

} // namespace

Picture PaintBodyPicture() {
    Picture picture = MakePicture(BODY_PICTURE_SIZE, BODY_PICTURE_SIZE, Skin);
    PaintRegion(picture, TorsoRegion, 0);
    PaintRegion(picture, LegRegion, 1);
    PaintRegion(picture, ArmRegion, 2);
    PaintRegion(picture, ShoeRegion, 3);
    PaintRegion(picture, HandRegion, 4);
    PaintRegion(picture, ThumbRegion, 5);
    return picture;
}

Picture PaintHairPicture() {
    const int size = FigurePartOf(SLOT_HAIR).pictureSize;
    Picture picture = MakePicture(size, size, HairMid);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const double u = (px + 0.5) / size, v = (py + 0.5) / size;
            const double t = std::fmin(1.0, v / 0.92);
            const double longitude = 2.0 * PI * u - PI;
            const double latitude = PI / 2.0 - t * (PI / 2.0 - HairEdgeLatitude(longitude));
            const Vec3 normal = DirectionFrom(longitude, latitude);
            const double strands = Strands(u, t);
            Colour colour =
                MixColour(HairMid, strands > 0.0 ? HairLight : HairDark, 0.55 * std::fabs(strands));
            // A band of shine round the head, broken up by the strands.
            const double shine = Band(t - 0.36, 0.05, 0.06) * (0.55 + 0.45 * strands);
            colour = MixColour(colour, HairShine,
                               Clamp01(shine) * Clamp01(Dot(normal, LightDirection) + 0.3));
            // Darker towards the edge and under it.
            colour = MixColour(colour, HairDark, 0.45 * Smoothstep(0.75, 1.0, t));
            colour = MixColour(colour, HairDark, Smoothstep(0.93, 0.99, v));
            SetPixel(picture, px, py, ShadeColour(colour, Light(normal)));
        }
    }
    return picture;
}

namespace {

// The face's features, in degrees of longitude x and latitude y on the head.
Colour PaintFaceAt(double x, double y, Vec3 direction) {
    Colour colour = Skin;
    for (double side : {-1.0, 1.0}) {
        const double eyeX = side * 17.5, eyeY = -3.5;
        // Cheeks first, so that nothing else is tinted.
        colour = MixColour(colour, Blush, 0.55 * Ellipse(x, y, side * 29.0, -15.0, 7.5, 4.8, 0.6));
        // Eyes: dark ovals, browner at the bottom, with two glints up and to the left.
        const double eye = Ellipse(x, y, eyeX, eyeY, 5.2, 7.4, 0.08);
        const Colour iris = MixColour(EyeDark, EyeBrown, Smoothstep(eyeY - 1.0, eyeY - 6.5, y));
        colour = MixColour(colour, iris, eye);
        colour = MixColour(colour, Lace, Ellipse(x, y, eyeX - 1.7, eyeY + 2.9, 1.9, 2.1, 0.2));
        colour = MixColour(colour, Lace, Ellipse(x, y, eyeX + 1.6, eyeY - 2.8, 0.9, 1.0, 0.3));
        // Brows: soft arcs.
        const double browX = (x - eyeX) / 6.5;
        const double browY = 10.0 + 1.6 * (1.0 - browX * browX);
        const double brow = Band(y - browY, 1.0, 0.35) * Band(browX, 1.0, 0.12);
        colour = MixColour(colour, BrowBrown, brow);
    }
    // Nose: a shadow under it and a small shine.
    colour = MixColour(colour, SkinShadow, 0.7 * Ellipse(x, y, 0.0, -13.2, 3.4, 1.8, 0.5));
    colour = MixColour(colour, Lace, 0.35 * Ellipse(x, y, -0.9, -9.8, 1.2, 1.0, 0.5));
    // The smile: an open mouth between two arcs through the corners, a tongue below.
    const double w = 9.5, cornerY = -18.5;
    const double curve = 1.0 - (x / w) * (x / w);
    if (curve > -0.15) {
        const double top = cornerY - 3.0 * curve;
        const double bottom = cornerY - 10.0 * std::sqrt(std::fmax(0.0, curve));
        const double inside =
            Smoothstep(-0.35, 0.35, top - y) * Smoothstep(-0.35, 0.35, y - bottom);
        const double tongue = Ellipse(x, y, 0.0, -28.8, 5.0, 4.0, 0.1) * inside;
        const double rim = inside * (1.0 - Smoothstep(0.6, 1.2, std::fmin(top - y, y - bottom)));
        colour = MixColour(colour, MouthDark, inside);
        colour = MixColour(colour, Tongue, tongue);
        colour = MixColour(colour, MouthEdge, rim);
        // Little smile creases at the corners.
        for (double side : {-1.0, 1.0}) {
            const double cx = side * (w + 0.8), cy = cornerY + 0.4;
            const double crease = Band(std::hypot(x - cx, y - cy) - 1.6, 0.35, 0.25) *
                                  Smoothstep(0.0, 0.5, side * (x - cx) + 0.3) *
                                  Smoothstep(-0.5, 0.5, y - cy);
            colour = MixColour(colour, MouthEdge, 0.8 * crease);
        }
    }
    return ShadeColour(colour, 0.80 + 0.26 * Clamp01(Dot(direction, LightDirection)));
}

} // namespace

Picture PaintFacePicture() {
    const int size = FigurePartOf(SLOT_FACE).pictureSize;
    Picture picture = MakePicture(size, size, Skin);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const double u = (px + 0.5) / size, v = (py + 0.5) / size;
            Vec3 direction{0.0, 0.0, 1.0};
            Colour colour = Skin;
            if (u > 0.87 && v > 0.87) {
                // The ears: seen from outside, a rim round a shaded hollow towards the front.
                const double beta = PI * Clamp01((v - 0.885) / 0.09);
                const double alpha = 2.0 * PI * Clamp01((u - 0.885) / 0.09);
                const double reach = beta > PI / 2.0 ? std::sin(beta) : 1.0;
                const double up = reach * std::cos(alpha), front = reach * std::sin(alpha);
                const double hollow = Ellipse(up, front, -0.05, 0.18, 0.58, 0.42, 0.25);
                colour = MixColour(Skin, MixColour(SkinShadow, EarPink, 0.3), 0.75 * hollow);
                colour = ShadeColour(colour, 0.96);
            } else if (FaceDirectionOf(u, v, direction)) {
                const double x = LongitudeOf(direction) * (180.0 / PI);
                const double y = LatitudeOf(direction) * (180.0 / PI);
                colour = PaintFaceAt(x, y, direction);
            } else {
                colour = ShadeColour(Skin, 0.82);
            }
            SetPixel(picture, px, py, colour);
        }
    }
    return picture;
}
