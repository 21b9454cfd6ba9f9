// The program's outer loop, which differs by system: frame_loop_posix.cpp (Linux and
// Windows) runs frames one after another, frame_loop_web.cpp one per browser frame. The
// app hands in its one frame function, so that the platform needs nothing of the app.
#pragma once

// The frame loop's fixed periods (app/frame_loop.cpp): the simulation step, and the
// scene's reset, which comes when more than RESET_PERIOD seconds have passed.
constexpr double STEP_LENGTH = 0.025;
constexpr double RESET_PERIOD = 30.0;
// A scripted clock (the held build's, scene-capture's, the tests') reads a hair more
// than one step past the loop's step clock, so that every frame takes exactly one step.
constexpr double STEP_MARGIN = 0.000001;

// Runs runFrame, each frame after the clock's StartFrameClock (clock.h), until it
// returns false; then closes the window and exits with code 0.
[[noreturn]] void RunFrames(bool (*runFrame)());
