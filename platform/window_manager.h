// What the window manager does with the program's window, where SDL's own window
// flags do not tell: window_manager_x11.cpp, and window_manager_none.cpp elsewhere.
#pragma once

struct SDL_Window;
union SDL_Event;

// True when a window manager runs that carries out full-screen requests. Without
// one (a bare X server) nobody moves a full-screen window to the screen's origin.
bool WindowManagerDoesFullScreen(SDL_Window* window);

// True while an X11 window manager holds the window in its own full-screen state,
// whoever asked for it (the program, or the user through the window manager);
// false where the system does not tell.
bool IsFullScreenByWindowManager(SDL_Window* window);

// True for the system's own report (SDL_SYSWMEVENT, enabled by the host) that the
// window manager changed the window's state: the moment to read it again.
bool IsWindowManagerStateChange(const SDL_Event& event);
