// The window facility as the app sees it: one window with its OpenGL context,
// held keys, the key queue, the caption and the exit. A host supplies these
// functions at link time: sdl_host.cpp for the program, headless_host.cpp for
// tests, tools and benchmarks.
#pragma once

#include <string>
#include <string_view>

// Opens the 1024 x 768 window with a current, double-buffered RGBA8 context and
// a 16-bit depth buffer; returns once the window is shown.
void OpenWindow();

// Swaps the buffers, then handles every pending window event: samples the held
// keys, queues key presses and close requests, carries out the full-screen switch.
void PresentFrame();

// True while the key with this PC set-1 scan code is down (as of the last present).
bool IsKeyHeld(int scanCode);

// The oldest entry of the key queue, removed from it, or "" when the queue is empty.
std::string TakeKeyPress();

// Replaces the caption; text beyond 127 characters is cut off.
void SetCaption(std::string_view text);

// Closes the window, puts back the display mode and the screen saver, ends the process.
[[noreturn]] void CloseAndExit(int exitCode);
