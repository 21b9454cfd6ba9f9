// The clock: monotonic seconds with an arbitrary origin; only differences matter.
#pragma once

double ReadClock();

// Called by the program's outer loop (frame_loop.h) before each frame. The real clocks
// (clock_<system>.cpp) do nothing here; the scripted clock of a held build
// (held_clock.cpp) moves on to the frame's reading. The headless host's clock is
// scripted by its caller instead.
void StartFrameClock();
