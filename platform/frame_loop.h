// The program's outer loop, which differs by system: frame_loop_posix.cpp (Linux and
// Windows) runs frames one after another, frame_loop_web.cpp one per browser frame. The
// app hands in its one frame function, so that the platform needs nothing of the app.
#pragma once

// Runs runFrame, each frame after the clock's StartFrameClock (clock.h), until it
// returns false; then closes the window and exits with code 0.
[[noreturn]] void RunFrames(bool (*runFrame)());
