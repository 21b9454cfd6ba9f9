// What the SDL host does differently in the browser and on the desktop systems.
// One per place: sdl_system_desktop.cpp, sdl_system_web.cpp.
#pragma once

// Why no display can be there, checked before SDL starts; nullptr when one may be.
const char* MissingDisplayReason();

// Asks SDL for the kind of OpenGL context that this place draws with.
void RequestContextProfile();
