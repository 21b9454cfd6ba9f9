// The pieces of the SDL host that differ by system, one file each:
// sdl_system_<system>.cpp.
#pragma once

#include <string>

struct SDL_Window;

// Shows the one message the program gives: why no window could be opened.
void ShowStartFailure(const std::string& message);

// Makes the end of the user's session end the program as Escape would (exit code 0)
// where SDL does not already turn it into a close request.
void ExitWithSessionEnd(SDL_Window* window);

// Sets the SDL hints that this system needs before SDL starts.
void SetSystemHints();

// Asks SDL for the kind of OpenGL context that this system draws with.
void RequestContextProfile();
