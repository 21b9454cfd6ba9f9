// The display on POSIX systems: X11 or Wayland, named by the environment (DISPLAY,
// WAYLAND_DISPLAY) or found as the compositor's socket.
#include "platform/sdl_display.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

// Whether a Wayland compositor may be there: named, handed over as a socket, or the
// default socket in the runtime folder, as libwayland looks for one.
bool WaylandMayBeThere() {
    if (std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("WAYLAND_SOCKET") != nullptr) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    return runtime != nullptr && runtime[0] == '/' &&
           stat((std::string(runtime) + "/wayland-0").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode);
}

} // namespace

const char* MissingDisplayReason() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
        return nullptr;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // SDL would try Wayland after an X display it cannot reach, and libwayland would
    // print its own complaint about a runtime folder nobody asked for; without a
    // compositor to reach, only X11 is tried (and the driver that shows nothing, which
    // OpenWindow refuses with the one line).
    if (!WaylandMayBeThere()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,offscreen");
    }
    return nullptr;
}

const char* UnreachableDisplayReason() {
    return std::getenv("DISPLAY") != nullptr           ? "the display cannot be reached"
           : std::getenv("WAYLAND_DISPLAY") != nullptr ? "the Wayland display cannot be reached"
                                                       : "DISPLAY is not set";
}

bool CompositorOwnsOutput() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}
