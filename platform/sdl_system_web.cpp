// The SDL host in the browser: the page's canvas is the display, SDL's web host draws
// through an OpenGL ES 2.0 (WebGL) context under Emscripten's fixed-function
// emulation, and the browser runs one frame per browser frame instead of a loop.
#include "platform/sdl_system.h"

#include <SDL2/SDL.h>
#include <emscripten/emscripten.h>

#include <cstdio>

#include "app/frame_loop.h"
#include "platform/window.h"

const char* MissingDisplayReason() {
    return nullptr;
}

// The browser's console shows what the program writes to stderr.
void ShowStartFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Closing the page is the session's end here, and it ends the program with it.
void ExitWithSessionEnd(SDL_Window*) {}

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

// Counts the frames for the page (and its tests): Module.sceneFrames, and the time
// of the first one since the page was opened, Module.sceneFirstFrameTime in ms.
// JavaScript, not C++: the formatter would split its operators.
// clang-format off
EM_JS(void, NoteFrameForPage, (), {
    Module.sceneFrames = (Module.sceneFrames || 0) + 1;
    if (Module.sceneFrames == 1) {
        Module.sceneFirstFrameTime = performance.now();
    }
});
// clang-format on

// One pass of the frame loop per browser frame; the quit test ends the program.
static void RunBrowserFrame() {
    const bool goOn = RunFrame();
    NoteFrameForPage();
    if (!goOn) {
        emscripten_cancel_main_loop();
        CloseAndExit(0);
    }
}

void RunFrameLoop() {
    // The browser calls back once per frame it draws (a rate of 0 means its own
    // rate); Emscripten's only way to give each frame back to the page. It does not
    // return: the last frame ends the program through CloseAndExit.
    emscripten_set_main_loop(RunBrowserFrame, 0, 1);
    CloseAndExit(0);
}
