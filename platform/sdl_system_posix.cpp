// The SDL host's system pieces on POSIX systems: the message goes to stderr, the
// session's end arrives as SIGTERM, which SDL turns into a close request, and a
// compatibility-profile context serves the fixed-function calls.
#include "platform/sdl_system.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

void ShowStartFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

void ExitWithSessionEnd(SDL_Window*) {}

// SDL's defaults serve here.
void SetSystemHints() {}

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}
