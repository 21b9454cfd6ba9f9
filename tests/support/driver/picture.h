// Screenshots and the measures the tests take of them: sky, black, figures, magenta,
// the letterboxed 4:3 area; PPM files for a look at a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 0x00RRGGBB per pixel, row 0 at the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// A rectangle of a picture or a screen.
struct Area {
    int x, y, width, height;
};

// The clear colour (0, 0.5, 1) as 8-bit channels.
constexpr int SKY_RED = 0, SKY_GREEN = 128, SKY_BLUE = 255;

// Every channel lies within tolerance of the sky colour.
bool IsSkyPixel(std::uint32_t pixel, int tolerance);
// Every channel is at most limit.
bool IsBlackPixel(std::uint32_t pixel, int limit);

// The pixels of rows [firstRow, endRow) that are not sky (figures), and their centre.
struct Coverage {
    long count;
    double centreX; // meaningful only when count > 0
    double centreY;
};
Coverage MeasureFigures(const Picture& picture, int firstRow, int endRow);

// Pixels of rows [firstRow, endRow) that differ between two pictures of one size.
long CountChangedPixels(const Picture& a, const Picture& b, int firstRow, int endRow);

// Pixels where two pictures of one size differ by more than tolerance in a channel; -1
// when their sizes differ.
long CountPixelsApart(const Picture& a, const Picture& b, int tolerance);

// Non-sky pixels in the whole picture under a tolerance of its own (for "all sky").
long CountNonSkyPixels(const Picture& picture, int tolerance);

// Pixels that are black or nearly (every channel below 24) in a rectangle: parts of the
// screen that no window covers, or a letterbox.
long CountBlackPixels(const Picture& picture, int x, int y, int width, int height);

// Pixels of the untextured look: magenta under the lights (red and blue alike, no green).
long CountMagentaPixels(const Picture& picture);

// The bounding box of the sky-coloured pixels (the program's client area when nothing
// else is that colour); width 0 when there are none.
Area FindSky(const Picture& shot);

// The largest centred 4:3 area of a rectangle.
Area CentredFourByThree(const Area& window);

// The window shows the scene in its centred 4:3 area and black around it: the scene
// reaches every edge of that area (sky along each, next to no black), and the bands
// beside or above and below it are black. False with the first misfit in message.
bool ShowsLetterboxedScene(const Picture& shot, const Area& window, std::string& message);

// A PNG file, as scene-capture writes it; false when it cannot be read.
bool ReadPngPicture(const std::string& path, Picture& picture);

// A binary PPM (P6, 8 bits per channel), as grim writes it.
bool ReadPpm(const std::string& path, Picture& picture);
// Writes a picture as a binary PPM, for a look at a failure.
bool SavePpm(const Picture& picture, const std::string& path);
