// What the display tests look for on the screen, with bounded waits; their desktops.
#pragma once

#include <string>

#include "desktop.h"

// The Xorg configuration of that name among the tier's fixtures.
std::string FixtureConfig(const std::string& name);

// The desktop of the fixture configurations.
constexpr int DESKTOP_WIDTH = 1920, DESKTOP_HEIGHT = 1080;
constexpr int SCENE_WIDTH = 1024, SCENE_HEIGHT = 768;

// In the real 1024 x 768 mode, unframed at the origin, the scene's sky on the whole
// screen; "" when so, else what was wrong.
std::string CheckCoversScreen(Desktop& desktop);

// In the desktop mode, framed (under a window manager), 1024 x 768 and centred, with
// the keyboard focus; "" when so, else what was wrong.
std::string CheckFramedAndCentred(Desktop& desktop);

// Ends the program with Escape and checks its exit code 0 and the desktop mode after it.
std::string CheckEscapeGivesBackTheDesktop(Desktop& desktop);
