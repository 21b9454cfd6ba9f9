// The SDL host's system pieces on POSIX systems: the display comes from the
// environment, the message goes to stderr, and the session's end arrives as SIGTERM,
// which SDL turns into a close request. A compatibility-profile context serves the
// fixed-function calls.
#include "platform/sdl_system.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

const char* MissingDisplayReason() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    return nullptr;
}

void ShowStartFailure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
}

void ExitWithSessionEnd(SDL_Window*) {}

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}
