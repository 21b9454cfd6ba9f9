// Screenshots of the program's window and the few measures the tests take of them.
#pragma once

#include <cstdint>
#include <vector>

// 0x00RRGGBB per pixel, row 0 at the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The clear colour (0, 0.5, 1) as 8-bit channels.
constexpr int SKY_RED = 0, SKY_GREEN = 128, SKY_BLUE = 255;

// Every channel lies within tolerance of the sky colour.
bool IsSkyPixel(std::uint32_t pixel, int tolerance);

// The pixels of rows [firstRow, endRow) that are not sky (figures), and their centre.
struct Coverage {
    long count;
    double centreX; // meaningful only when count > 0
    double centreY;
};
Coverage MeasureFigures(const Picture& picture, int firstRow, int endRow);

// Pixels of rows [firstRow, endRow) that differ between two pictures of one size.
long CountChangedPixels(const Picture& a, const Picture& b, int firstRow, int endRow);

// Pixels where two pictures of one size differ by more than tolerance in a channel.
long CountPixelsApart(const Picture& a, const Picture& b, int tolerance);

// Non-sky pixels in the whole picture under a tolerance of its own (for "all sky").
long CountNonSkyPixels(const Picture& picture, int tolerance);
