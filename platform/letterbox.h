// Where the 1024 x 768 scene goes in a window of another size: the largest centred
// 4:3 area, with the rest of the window left black.
#pragma once

struct SceneArea {
    int x, y; // lower-left corner, in OpenGL window coordinates
    int width, height;
};

// The largest 4:3 area that fits the window, centred in it; the whole window when
// that is exactly 4:3. Rounded down to whole pixels, so never outside the window.
SceneArea LetterboxArea(int windowWidth, int windowHeight);
