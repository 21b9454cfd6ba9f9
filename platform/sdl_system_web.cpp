// The SDL host in the browser: the page's canvas is the display, SDL's web host draws
// through an OpenGL ES 2.0 (WebGL) context under Emscripten's fixed-function
// emulation.
#include "platform/sdl_system.h"

#include <SDL2/SDL.h>

#include <cstdio>

// The browser's console shows what the program writes to stderr.
void ShowStartFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Closing the page is the session's end here, and it ends the program with it.
void ExitWithSessionEnd(SDL_Window*) {}

// The keyboard belongs to the page: SDL would listen for keys on the whole window and
// swallow Tab, Space and Enter wherever the focus was. It listens on the canvas alone,
// so the scene takes keys only while the canvas has the focus.
void SetSystemHints() {
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
}

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}
