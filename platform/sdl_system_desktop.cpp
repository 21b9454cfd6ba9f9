// The SDL host on the desktop systems: a compatibility-profile context for the
// fixed-function calls, and the outer loop that runs frames until the quit test.
#include "platform/sdl_system.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "app/frame_loop.h"
#include "platform/window.h"

const char* MissingDisplayReason() {
    // Asked without any display, SDL would try every driver (printing their
    // complaints) and end on one that shows nothing.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    return nullptr;
}

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

void RunFrameLoop() {
    while (RunFrame()) {
    }
    CloseAndExit(0);
}
