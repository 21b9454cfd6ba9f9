// Extra controls of the headless host, for tests, tools and benchmarks: a scripted
// clock, scripted keys, and read-back of the caption and of the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int HEADLESS_WIDTH = 1024, HEADLESS_HEIGHT = 768;

// On this host OpenWindow may be called again: each call starts afresh with a new
// context in its default state, the initial caption, an empty key queue and no keys
// held. The clock keeps its script.

// From now on ReadClock returns this value (until it is set again). Before the
// first call the clock is the real monotonic clock.
void SetHeadlessClock(double seconds);

// Holds or releases a key by scan code; like a real keyboard, the change is seen
// by IsKeyHeld only after the next PresentFrame samples it.
void SetHeadlessKey(int scanCode, bool held);

// Clears every held key at once, as a focus change does.
void ClearHeadlessKeys();

// Puts an entry into the key queue, as a key press or close request would.
void QueueHeadlessKeyEntry(const std::string& entry);

// The current caption.
std::string HeadlessCaption();

// The last frame drawn: RGBA bytes, 1024 x 768, top row first.
std::vector<std::uint8_t> ReadHeadlessFrame();
