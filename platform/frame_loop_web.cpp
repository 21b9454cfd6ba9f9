// The outer loop in the browser, which runs one frame per browser frame: a loop of our
// own would never give the page back its thread.
#include <emscripten/emscripten.h>

#include "platform/clock.h"
#include "platform/frame_loop.h"
#include "platform/scan_codes.h"
#include "platform/window.h"

namespace {

bool (*frameFunction)() = nullptr;

} // namespace

// Counts the frames for the page (and its tests): Module.sceneFrames, and the time
// of the first one since the page was opened, Module.sceneFirstFrameTime in ms. With
// them, the cursor keys that the next step reads as held, by the host's own sample
// (the keyboard's and the page's touch controls'): Module.sceneHeldCursorKeys, a sum
// of 1 for Up, 2 for Down, 4 for Left and 8 for Right.
// JavaScript, not C++: the formatter would split its operators.
// clang-format off
EM_JS(void, NoteFrameForPage, (int heldCursorKeys), {
    Module.sceneHeldCursorKeys = heldCursorKeys;
    Module.sceneFrames = (Module.sceneFrames || 0) + 1;
    if (Module.sceneFrames == 1) {
        Module.sceneFirstFrameTime = performance.now();
    }
});
// clang-format on

namespace {

int HeldCursorKeys() {
    const SDL_Scancode keys[4] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
                                  SDL_SCANCODE_RIGHT};
    int held = 0;
    for (int i = 0; i < 4; ++i) {
        if (IsKeyHeld(SetOneScanCode(keys[i]))) {
            held |= 1 << i;
        }
    }
    return held;
}

// One frame per browser frame; the quit test ends the program.
void RunBrowserFrame() {
    StartFrameClock();
    const bool goOn = frameFunction();
    NoteFrameForPage(HeldCursorKeys());
    if (!goOn) {
        emscripten_cancel_main_loop();
        CloseAndExit(0);
    }
}

} // namespace

void RunFrames(bool (*runFrame)()) {
    frameFunction = runFrame;
    // The browser calls back once per frame it draws (a rate of 0 means its own
    // rate); Emscripten's only way to give each frame back to the page. It does not
    // return: the last frame ends the program through CloseAndExit.
    emscripten_set_main_loop(RunBrowserFrame, 0, 1);
    CloseAndExit(0);
}
