// icon-crop: cuts a square out of a PNG and scales it to an icon size, with rounded corners.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/common/png_io.h"

namespace {

constexpr int MAX_ICON_SIZE = 1024;
// Corner radius as a share of the icon's side, and the samples per pixel side that
// measure how much of a pixel lies inside the rounded square.
constexpr double CORNER_SHARE = 0.125;
constexpr int MASK_SAMPLES = 4;

struct CropRequest {
    std::string in;
    int left, top, side, size;
    std::string out;
};

bool ParseInt(std::string_view text, int& value) {
    int parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return false;
    }
    value = parsed;
    return true;
}

double ToLinear(std::uint8_t value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t ToSrgb(double linear) {
    const double c =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    const double scaled = std::round(c * 255.0);
    return static_cast<std::uint8_t>(scaled < 0.0 ? 0.0 : (scaled > 255.0 ? 255.0 : scaled));
}

// How much of the source pixel [p, p+1) lies inside [from, to).
double Overlap(int p, double from, double to) {
    const double low = std::fmax(from, static_cast<double>(p));
    const double high = std::fmin(to, static_cast<double>(p) + 1.0);
    return high > low ? high - low : 0.0;
}

// The share of output pixel (x, y) inside a square of the given side with rounded corners.
double CornerCoverage(int x, int y, int size) {
    const double radius = CORNER_SHARE * size;
    int inside = 0;
    for (int sy = 0; sy < MASK_SAMPLES; ++sy) {
        for (int sx = 0; sx < MASK_SAMPLES; ++sx) {
            const double px = x + (sx + 0.5) / MASK_SAMPLES;
            const double py = y + (sy + 0.5) / MASK_SAMPLES;
            // Distance into the corner region, measured from the nearest corner circle's centre.
            const double dx = std::fmax(0.0, std::fabs(px - 0.5 * size) - (0.5 * size - radius));
            const double dy = std::fmax(0.0, std::fabs(py - 0.5 * size) - (0.5 * size - radius));
            inside += dx * dx + dy * dy <= radius * radius ? 1 : 0;
        }
    }
    return static_cast<double>(inside) / (MASK_SAMPLES * MASK_SAMPLES);
}

// Each icon pixel is the area-weighted mean of the source pixels under it, in linear light,
// so that thin bright and dark details keep their brightness when they shrink.
std::vector<std::uint8_t> CropAndScale(const std::vector<std::uint8_t>& rgba, int width,
                                       const CropRequest& request) {
    const int size = request.size;
    const double scale = static_cast<double>(request.side) / size;
    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        const double fromY = request.top + y * scale, toY = request.top + (y + 1) * scale;
        for (int x = 0; x < size; ++x) {
            const double fromX = request.left + x * scale, toX = request.left + (x + 1) * scale;
            double sum[3] = {0.0, 0.0, 0.0};
            double weightSum = 0.0;
            for (int sy = static_cast<int>(fromY); sy < toY; ++sy) {
                const double wy = Overlap(sy, fromY, toY);
                for (int sx = static_cast<int>(fromX); sx < toX; ++sx) {
                    const double w = wy * Overlap(sx, fromX, toX);
                    const std::size_t at = (static_cast<std::size_t>(sy) * width + sx) * 4;
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += w * ToLinear(rgba[at + c]);
                    }
                    weightSum += w;
                }
            }
            const std::size_t to = (static_cast<std::size_t>(y) * size + x) * 4;
            for (int c = 0; c < 3; ++c) {
                icon[to + c] = ToSrgb(sum[c] / weightSum);
            }
            icon[to + 3] =
                static_cast<std::uint8_t>(std::round(255.0 * CornerCoverage(x, y, size)));
        }
    }
    return icon;
}

bool ParseRequest(int argc, char** argv, CropRequest& request) {
    if (argc != 7) {
        return false;
    }
    request.in = argv[1];
    request.out = argv[6];
    return ParseInt(argv[2], request.left) && ParseInt(argv[3], request.top) &&
           ParseInt(argv[4], request.side) && ParseInt(argv[5], request.size) &&
           request.left >= 0 && request.top >= 0 && request.side > 0 && request.size > 0 &&
           request.size <= MAX_ICON_SIZE;
}

} // namespace

int main(int argc, char** argv) {
    CropRequest request;
    if (!ParseRequest(argc, argv, request)) {
        std::fputs("usage: icon-crop IN.png LEFT TOP SIDE SIZE OUT.png\n"
                   "  cuts the square of SIDE pixels at (LEFT, TOP) out of IN.png and writes it\n"
                   "  as a SIZE x SIZE icon (at most 1024) with rounded corners\n",
                   stderr);
        return 2;
    }
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    if (!ReadPng(request.in, width, height, rgba)) {
        std::fprintf(stderr, "icon-crop: cannot read %s\n", request.in.c_str());
        return 1;
    }
    // Compared as differences, so that no sum can overflow.
    if (request.side > width - request.left || request.side > height - request.top) {
        std::fprintf(stderr, "icon-crop: the square does not fit in the %d x %d picture\n", width,
                     height);
        return 2;
    }
    const std::vector<std::uint8_t> icon = CropAndScale(rgba, width, request);
    if (!WritePng(request.out, request.size, request.size, icon.data())) {
        std::fprintf(stderr, "icon-crop: cannot write %s\n", request.out.c_str());
        return 1;
    }
    return 0;
}
