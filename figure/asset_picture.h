// Pictures painted by the generator, and their 24-bit BMP file bytes.
#pragma once

#include <string>
#include <vector>

struct Colour {
    double r, g, b; // 0 to 1
};

struct Picture {
    int width, height;
    std::vector<Colour> pixels; // row 0 at the top
};

Picture MakePicture(int width, int height, Colour fill);
void SetPixel(Picture& picture, int x, int y, Colour colour);

Colour MixColour(Colour a, Colour b, double w);
Colour ShadeColour(Colour c, double factor);
// An 8-bit channel value written as a colour, for readable palettes.
Colour Rgb(int r, int g, int b);

// The file: "BM" header, a 40-byte information header, rows bottom-up, blue-green-red.
std::string BmpFileBytes(const Picture& picture);
