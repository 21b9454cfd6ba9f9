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

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}
