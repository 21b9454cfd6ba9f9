// Measures of screenshots: what is sky, where the figures are, what changed.
#include "picture.h"

#include <cstdlib>

// Figures are textured and unlit, so their pixels stand well away from the sky;
// a small tolerance only absorbs rounding of the clear colour.
constexpr int FIGURE_TOLERANCE = 8;

// Returns int rather than an unsigned type, so that the channel differences taken below can go
// negative before std::abs.
static int Red(std::uint32_t pixel) {
    return int((pixel >> 16) & 0xFF);
}
static int Green(std::uint32_t pixel) {
    return int((pixel >> 8) & 0xFF);
}
static int Blue(std::uint32_t pixel) {
    return int(pixel & 0xFF);
}

// The tolerance is inclusive and applies to each channel alone: with 8, green may be 120 to 136,
// while red (sky 0) and blue (sky 255) can only stray inwards, to 8 and 247.
bool IsSkyPixel(std::uint32_t pixel, int tolerance) {
    return std::abs(Red(pixel) - SKY_RED) <= tolerance &&
           std::abs(Green(pixel) - SKY_GREEN) <= tolerance &&
           std::abs(Blue(pixel) - SKY_BLUE) <= tolerance;
}

// An endRow below the picture is cut off at its height, but firstRow must not be negative, because
// the index is computed unsigned.
Coverage MeasureFigures(const Picture& picture, int firstRow, int endRow) {
    Coverage coverage{0, 0.0, 0.0};
    double sumX = 0.0, sumY = 0.0;
    for (int y = firstRow; y < endRow && y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!IsSkyPixel(picture.pixels[std::size_t(y) * picture.width + x], FIGURE_TOLERANCE)) {
                ++coverage.count;
                sumX += x;
                sumY += y;
            }
        }
    }
    // With no figure pixel the centre stays (0, 0) instead of dividing by zero.
    if (coverage.count > 0) {
        coverage.centreX = sumX / double(coverage.count);
        coverage.centreY = sumY / double(coverage.count);
    }
    return coverage;
}

// Pictures of different sizes give -1, which fails a check for exactly 0 as well as one for more
// than some minimum.
long CountChangedPixels(const Picture& a, const Picture& b, int firstRow, int endRow) {
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    long changed = 0;
    for (int y = firstRow; y < endRow && y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            std::size_t at = std::size_t(y) * a.width + x;
            if (a.pixels[at] != b.pixels[at]) {
                ++changed;
            }
        }
    }
    return changed;
}

long CountNonSkyPixels(const Picture& picture, int tolerance) {
    long count = 0;
    for (std::uint32_t pixel : picture.pixels) {
        if (!IsSkyPixel(pixel, tolerance)) {
            ++count;
        }
    }
    return count;
}

long CountPixelsApart(const Picture& a, const Picture& b, int tolerance) {
    long apart = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        // The whole condition adds 0 or 1, so a pixel that differs in all three channels still
        // counts once.
        apart += std::abs(Red(a.pixels[i]) - Red(b.pixels[i])) > tolerance ||
                 std::abs(Green(a.pixels[i]) - Green(b.pixels[i])) > tolerance ||
                 std::abs(Blue(a.pixels[i]) - Blue(b.pixels[i])) > tolerance;
    }
    return apart;
}
