// The window manager's view of the window where the system itself carries out
// full-screen requests (Windows, the browser): there is nothing to place and no state
// to follow.
#include "platform/window_manager.h"

bool WindowManagerDoesFullScreen(SDL_Window*) {
    return true;
}

bool IsFullScreenByWindowManager(SDL_Window*) {
    return false;
}

bool IsWindowManagerStateChange(const SDL_Event&) {
    return false;
}
