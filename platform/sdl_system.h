// The pieces of the SDL host that differ by system, one file each:
// sdl_system_<system>.cpp.
#pragma once

#include <string>

struct SDL_Window;

// Why no window can be opened, told before SDL is asked (SDL would otherwise try
// every driver and end on one that shows nothing); nullptr when SDL should try, after
// leaving out the drivers whose display is not there.
const char* MissingDisplayReason();

// Why the display that SDL was pointed at shows nothing: the words of the refusal when
// SDL has ended on a driver that shows nothing.
const char* UnreachableDisplayReason();

// Whether the window lives on a compositor that owns the output (Wayland): no client
// can change the output's mode (SDL only imitates one by stretching 1024 x 768 over the
// whole output, which bends the scene out of shape), the compositor sizes the window
// itself, and its own full-screen command changes SDL's flags. Asked once SDL is up.
bool CompositorOwnsOutput();

// Shows the one message the program gives: why no window could be opened.
void ShowStartFailure(const std::string& message);

// Makes the end of the user's session end the program as Escape would (exit code 0)
// where SDL does not already turn it into a close request.
void ExitWithSessionEnd(SDL_Window* window);

// Asks SDL for the kind of OpenGL context that this system draws with.
void RequestContextProfile();
