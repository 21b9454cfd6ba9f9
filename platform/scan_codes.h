// PC set-1 scan codes of SDL's keys, by which the window facility reports held keys
// and the extended codes of key presses.
#pragma once

#include <SDL2/SDL_scancode.h>

// The set-1 code of a key, without the extended prefix: the cursor keys share their
// codes with the keypad's 8, 2, 4 and 6 (whatever the NumLock state). 0 for keys
// without one.
int SetOneScanCode(SDL_Scancode code);
