// Measures of screenshots: what is sky, black or magenta, where the figures are, what
// changed; and the PPM files they are read from and kept in.
#include "picture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tools/common/png_io.h"

// Figures are textured and unlit, so their pixels stand well away from the sky;
// a small tolerance only absorbs rounding of the clear colour.
constexpr int FIGURE_TOLERANCE = 8;
// Near black on a screen: what no window covers.
constexpr int SCREEN_BLACK_LIMIT = 23;
// The letterbox's bands, and the sky along the edges of the scene's area.
constexpr int BAND_BLACK_LIMIT = 16, EDGE_SKY_TOLERANCE = 8;
// Rounding of the 4:3 area may differ by a pixel between the program and this test.
constexpr int EDGE_MARGIN = 3;

namespace {

int Red(std::uint32_t pixel) {
    return int((pixel >> 16) & 0xFF);
}
int Green(std::uint32_t pixel) {
    return int((pixel >> 8) & 0xFF);
}
int Blue(std::uint32_t pixel) {
    return int(pixel & 0xFF);
}

std::uint32_t PixelAt(const Picture& picture, int x, int y) {
    return picture.pixels[std::size_t(y) * picture.width + x];
}

} // namespace

bool IsSkyPixel(std::uint32_t pixel, int tolerance) {
    return std::abs(Red(pixel) - SKY_RED) <= tolerance &&
           std::abs(Green(pixel) - SKY_GREEN) <= tolerance &&
           std::abs(Blue(pixel) - SKY_BLUE) <= tolerance;
}

bool IsBlackPixel(std::uint32_t pixel, int limit) {
    return Red(pixel) <= limit && Green(pixel) <= limit && Blue(pixel) <= limit;
}

Coverage MeasureFigures(const Picture& picture, int firstRow, int endRow) {
    Coverage coverage{0, 0.0, 0.0};
    double sumX = 0.0, sumY = 0.0;
    for (int y = firstRow; y < endRow && y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!IsSkyPixel(PixelAt(picture, x, y), FIGURE_TOLERANCE)) {
                ++coverage.count;
                sumX += x;
                sumY += y;
            }
        }
    }
    if (coverage.count > 0) {
        coverage.centreX = sumX / double(coverage.count);
        coverage.centreY = sumY / double(coverage.count);
    }
    return coverage;
}

long CountChangedPixels(const Picture& a, const Picture& b, int firstRow, int endRow) {
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    long changed = 0;
    for (int y = firstRow; y < endRow && y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            changed += PixelAt(a, x, y) != PixelAt(b, x, y) ? 1 : 0;
        }
    }
    return changed;
}

long CountPixelsApart(const Picture& a, const Picture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    long apart = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        apart += std::abs(Red(a.pixels[i]) - Red(b.pixels[i])) > tolerance ||
                 std::abs(Green(a.pixels[i]) - Green(b.pixels[i])) > tolerance ||
                 std::abs(Blue(a.pixels[i]) - Blue(b.pixels[i])) > tolerance;
    }
    return apart;
}

long CountNonSkyPixels(const Picture& picture, int tolerance) {
    long count = 0;
    for (std::uint32_t pixel : picture.pixels) {
        count += IsSkyPixel(pixel, tolerance) ? 0 : 1;
    }
    return count;
}

long CountBlackPixels(const Picture& picture, int x, int y, int width, int height) {
    long count = 0;
    for (int row = y; row < y + height && row < picture.height; ++row) {
        for (int column = x; column < x + width && column < picture.width; ++column) {
            count += IsBlackPixel(PixelAt(picture, column, row), SCREEN_BLACK_LIMIT) ? 1 : 0;
        }
    }
    return count;
}

long CountMagentaPixels(const Picture& picture) {
    long count = 0;
    for (std::uint32_t pixel : picture.pixels) {
        int red = Red(pixel), green = Green(pixel), blue = Blue(pixel);
        count += red > 96 && blue > 96 && green < 48 && std::abs(red - blue) < 48;
    }
    return count;
}

Area FindSky(const Picture& shot) {
    int minX = shot.width, minY = shot.height, maxX = -1, maxY = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (IsSkyPixel(PixelAt(shot, x, y), EDGE_SKY_TOLERANCE)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) {
        return Area{0, 0, 0, 0};
    }
    return Area{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

Area CentredFourByThree(const Area& window) {
    Area area = window;
    if (window.width * 3 > window.height * 4) {
        area.width = (window.height * 4 + 1) / 3;
        area.x = window.x + (window.width - area.width) / 2;
    } else {
        area.height = (window.width * 3 + 2) / 4;
        area.y = window.y + (window.height - area.height) / 2;
    }
    return area;
}

namespace {

// Every sampled pixel of [x0, x1) x [y0, y1) is black; the first that is not, else.
bool IsBlackBand(const Picture& shot, int x0, int y0, int x1, int y1, std::string& message) {
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            if (!IsBlackPixel(PixelAt(shot, x, y), BAND_BLACK_LIMIT)) {
                std::ostringstream text;
                text << "not black at (" << x << ", " << y << "): 0x" << std::hex
                     << PixelAt(shot, x, y);
                message = text.str();
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The shares of sky and of black among the pixels of [x0, x1) x [y0, y1).
struct Shares {
    double sky, black;
};
namespace {

Shares MeasureShares(const Picture& shot, int x0, int y0, int x1, int y1) {
    long sky = 0, black = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::uint32_t pixel = PixelAt(shot, x, y);
            sky += IsSkyPixel(pixel, EDGE_SKY_TOLERANCE) ? 1 : 0;
            black += IsBlackPixel(pixel, BAND_BLACK_LIMIT) ? 1 : 0;
            ++all;
        }
    }
    if (all == 0) {
        return Shares{0.0, 1.0};
    }
    return Shares{double(sky) / double(all), double(black) / double(all)};
}

} // namespace

bool ShowsLetterboxedScene(const Picture& shot, const Area& window, std::string& message) {
    if (window.width <= 0 || window.height <= 0 || window.x < 0 || window.y < 0 ||
        window.x + window.width > shot.width || window.y + window.height > shot.height) {
        message = "the window lies outside the screenshot";
        return false;
    }
    Area area = CentredFourByThree(window);
    int right = window.x + window.width, bottom = window.y + window.height;
    int areaRight = area.x + area.width, areaBottom = area.y + area.height;
    // Bands: left and right of a wide window, above and below a tall one.
    if (!IsBlackBand(shot, window.x, window.y, area.x - EDGE_MARGIN, bottom, message) ||
        !IsBlackBand(shot, areaRight + EDGE_MARGIN, window.y, right, bottom, message) ||
        !IsBlackBand(shot, window.x, window.y, right, area.y - EDGE_MARGIN, message) ||
        !IsBlackBand(shot, window.x, areaBottom + EDGE_MARGIN, right, bottom, message)) {
        return false;
    }
    // The scene reaches every edge of the area: each edge strip shows sky and next to
    // no black. Figures may cover much of a strip (one close to the camera, one that
    // bounces high), but they are never black over more than a speck.
    constexpr double MIN_SKY = 0.1, MAX_BLACK = 0.02;
    int x0 = area.x + EDGE_MARGIN, x1 = areaRight - EDGE_MARGIN;
    int y0 = area.y + EDGE_MARGIN, y1 = areaBottom - EDGE_MARGIN;
    int across = area.width / 25, down = area.height / 25;
    struct Strip {
        const char* name;
        int x0, y0, x1, y1;
    };
    const Strip STRIPS[] = {{"top", x0, y0, x1, y0 + down},
                            {"bottom", x0, y1 - down, x1, y1},
                            {"left", x0, y0, x0 + across, y1},
                            {"right", x1 - across, y0, x1, y1}};
    for (const Strip& strip : STRIPS) {
        Shares shares = MeasureShares(shot, strip.x0, strip.y0, strip.x1, strip.y1);
        if (shares.sky < MIN_SKY || shares.black > MAX_BLACK) {
            std::ostringstream text;
            text << "the " << strip.name << " edge of the 4:3 area " << area.width << "x"
                 << area.height << " at (" << area.x << ", " << area.y
                 << ") is not the scene: " << shares.sky << " sky, " << shares.black << " black";
            message = text.str();
            return false;
        }
    }
    return true;
}

bool ReadPpm(const std::string& path, Picture& picture) {
    std::string data = ReadWholeFile(path);
    std::size_t at = 0;
    auto field = [&]() {
        while (at < data.size() &&
               (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
            if (data[at] == '#') {
                at = data.find('\n', at);
                at = at == std::string::npos ? data.size() : at;
            } else {
                ++at;
            }
        }
        std::size_t begin = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) {
            ++at;
        }
        return data.substr(begin, at - begin);
    };
    if (field() != "P6") {
        return false;
    }
    int width = std::atoi(field().c_str());
    int height = std::atoi(field().c_str());
    int limit = std::atoi(field().c_str());
    ++at;
    if (width <= 0 || height <= 0 || limit != 255 ||
        data.size() < at + std::size_t(width) * height * 3) {
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const unsigned char* rgb = reinterpret_cast<const unsigned char*>(data.data() + at + i * 3);
        picture.pixels[i] = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return true;
}

bool SavePpm(const Picture& picture, const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (std::uint32_t pixel : picture.pixels) {
        char rgb[3] = {char(Red(pixel)), char(Green(pixel)), char(Blue(pixel))};
        file.write(rgb, 3);
    }
    return bool(file);
}

bool ReadPngPicture(const std::string& path, Picture& picture) {
    std::vector<std::uint8_t> rgba;
    if (!ReadPng(path, picture.width, picture.height, rgba)) {
        return false;
    }
    picture.pixels.resize(rgba.size() / 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = std::uint32_t(rgba[4 * i]) << 16 | std::uint32_t(rgba[4 * i + 1]) << 8 |
                            std::uint32_t(rgba[4 * i + 2]);
    }
    return true;
}
