// The largest centred 4:3 area of a window.
#include "platform/letterbox.h"

SceneArea LetterboxArea(int windowWidth, int windowHeight) {
    SceneArea area{0, 0, 0, 0};
    if (windowWidth <= 0 || windowHeight <= 0) {
        return area;
    }
    // Integer arithmetic in 64 bits: a product of two window sides can pass 2^31.
    long long w = windowWidth, h = windowHeight;
    if (w * 3 >= h * 4) {
        area.height = windowHeight; // wider than 4:3: black at the sides
        area.width = int(h * 4 / 3);
    } else {
        area.width = windowWidth; // taller than 4:3: black above and below
        area.height = int(w * 3 / 4);
    }
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}
