// The held frame of a held build (SCENE_HOLD_TIME 12, SCENE_HOLD_SEED 1000) and the
// picture it must match: scene-capture's (SCENE_CAPTURE) at the same time and seed.
#pragma once

#include <string>

#include "picture.h"
#include "session.h"

// The time and seed the held builds of the tests are made with.
constexpr const char* HELD_TIME = "12";
constexpr const char* HELD_SEED = "1000";
// At most 0.1 % of the pixels may differ by more than 8 levels in a channel.
constexpr int HELD_TOLERANCE = 8;
constexpr double HELD_LIMIT_SHARE = 0.001;
// Figures cover more than this of the reference: one of sky alone would match any
// empty window.
constexpr long HELD_MIN_FIGURE_PIXELS = 20000;
// 768 frames: three reports, the last over the held frame.
constexpr double HELD_TIMEOUT = 180.0;

// Runs the scene-capture that SCENE_CAPTURE names at the held time and seed into
// directory and reads its picture; false with the reason in message.
bool CaptureHeldReference(const std::string& directory, Picture& picture, std::string& message);

// The share of held's pixels more than HELD_TOLERANCE apart from the reference in a
// channel, printed with the count as target's figure; 1 when the sizes differ.
double ShareApartFromReference(const char* target, const Picture& held, const Picture& reference);

// Waits until the window's caption reports the largest frame rate, which a held frame
// gives (scene-preview's verdict may follow it); the last caption read is left in caption.
bool WaitForHeldFrame(Session& session, double timeoutSeconds, std::string& caption);
