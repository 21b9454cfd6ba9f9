// Animated WebP files for the tools and tests: frames added one at a time through
// libwebp's animation encoder, and read back whole through its animation decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WebPAnimEncoder;

// An animation being written. Every frame is width x height RGBA, top row first.
struct WebpAnimationWriter {
    WebPAnimEncoder* encoder;
    int width, height;
    int quality; // 0 to 100 for lossy frames, or WEBP_LOSSLESS
    int timestampMs;
    bool failed;
};

constexpr int WEBP_LOSSLESS = -1;

// Starts an animation that loops for ever; false when the encoder cannot be made.
bool BeginWebpAnimation(WebpAnimationWriter& writer, int width, int height, int quality);

// Adds a frame shown for durationMs; false (and the animation spoilt) on failure.
bool AddWebpFrame(WebpAnimationWriter& writer, const std::uint8_t* rgba, int durationMs);

// Writes the file when every frame went in; frees the encoder either way.
bool FinishWebpAnimation(WebpAnimationWriter& writer, const std::string& path);

// An animation as a viewer shows it: every frame the whole canvas.
struct WebpAnimationRead {
    int width, height;
    int loopCount; // 0: for ever
    std::vector<int> durationsMs;
    std::vector<std::vector<std::uint8_t>> frames; // RGBA, top row first
};

// Reads an animated (or still) WebP file; false on failure, animation then untouched.
bool ReadWebpAnimation(const std::string& path, WebpAnimationRead& animation);
