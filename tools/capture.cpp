// scene-capture: renders the scene on the headless host at a chosen simulation time and
// seed, from the default assets or another folder, and writes the frame as a PNG or a
// few seconds of frames as an animated WebP.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/asset_dir.h"
#include "platform/headless_host.h"
#include "png_io.h"
#include "webp_io.h"

namespace {

constexpr double STEP_LENGTH = 0.025;
// The scene resets when more than 30 s have passed, so a capture stays inside one period.
constexpr double RESET_PERIOD = 30.0;
// A hair more than one step per frame, so that every frame takes exactly one step.
constexpr double STEP_MARGIN = 0.000001;
constexpr double MAX_SEED = 1e9;
// Animations run at 25 frames a second: one frame every 40 ms of simulation time.
constexpr int FRAME_MS = 40;
constexpr double FRAME_LENGTH = 0.040;
// Far enough to frame any part of the crowd, near enough to stay a camera move.
constexpr double MAX_CAMERA_OFFSET = 10.0;

struct CaptureOptions {
    double time = 12.0;
    double seed = 1000.0;
    std::string out;      // empty: scene.png, or scene.webp for an animation
    std::string assets;   // empty: beside the program, as the program reads them
    double seconds = 0.0; // 0: a still picture
    int quality = WEBP_LOSSLESS;
    bool qualityGiven = false;
    bool cameraMoved = false;
    double cameraRight = 0.0; // how far the scene moves to the right, as the cursor keys move it
    double cameraNearer = 0.0;
};

void PrintUsage() {
    std::fputs("usage: scene-capture [--time T] [--seed S] [--assets DIR] [--camera X,Z]\n"
               "                     [--out FILE.png]\n"
               "       scene-capture --seconds D [--quality Q] [--time T] [--seed S]\n"
               "                     [--assets DIR] [--camera X,Z] [--out FILE.webp]\n"
               "  --time T      simulation time in seconds, 0 to 29.95, rounded to whole\n"
               "                25 ms steps; an animation's first frame (default 12)\n"
               "  --seed S      clock reading at the first scene reset, which seeds the\n"
               "                crowd; at most 1e9 in size (default 1000)\n"
               "  --assets DIR  read the six asset files from DIR instead of beside the\n"
               "                program; missing or broken ones show as the program\n"
               "                shows them\n"
               "  --camera X,Z  moves the scene X to the right and Z nearer, in scene\n"
               "                units, as the cursor keys would; at most 10 each (default 0,0)\n"
               "  --seconds D   an animated WebP of D seconds at 25 frames a second\n"
               "                instead of a PNG; its last frame at most 29.95\n"
               "  --quality Q   animation frames lossy at quality 0 to 100 (default\n"
               "                lossless)\n"
               "  --out FILE    where the 1024 x 768 picture goes (default scene.png,\n"
               "                or scene.webp with --seconds)\n",
               stderr);
}

bool ParseDouble(std::string_view text, double& value) {
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return false;
    }
    value = parsed;
    return true;
}

// "X,Z": two numbers within the camera offset limit.
bool ParseCamera(std::string_view text, CaptureOptions& options) {
    const std::size_t comma = text.find(',');
    double right = 0.0, nearer = 0.0;
    if (comma == std::string_view::npos || !ParseDouble(text.substr(0, comma), right) ||
        !ParseDouble(text.substr(comma + 1), nearer) || !(std::fabs(right) <= MAX_CAMERA_OFFSET) ||
        !(std::fabs(nearer) <= MAX_CAMERA_OFFSET)) {
        return false;
    }
    options.cameraMoved = true;
    options.cameraRight = right;
    options.cameraNearer = nearer;
    return true;
}

// Frame k is shown at k steps past the reset, rounded to the nearest step.
long StepsAt(double time) {
    return static_cast<long>(time / STEP_LENGTH + 0.5);
}

// Inside one reset period: the frame 30 s on would reset again.
bool InsidePeriod(double time) {
    return time >= 0.0 && time / STEP_LENGTH + 0.5 < RESET_PERIOD / STEP_LENGTH;
}

long FrameCount(double seconds) {
    return static_cast<long>(seconds / FRAME_LENGTH + 0.5);
}

bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool ParseOptions(int argc, char** argv, CaptureOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string_view value = argv[++i];
        if (name == "--time") {
            if (!ParseDouble(value, options.time) || !InsidePeriod(options.time)) {
                return false;
            }
        } else if (name == "--seed") {
            // Beyond this the clock's resolution is coarser than the step margin.
            if (!ParseDouble(value, options.seed) || !(std::fabs(options.seed) <= MAX_SEED)) {
                return false;
            }
        } else if (name == "--camera") {
            if (!ParseCamera(value, options)) {
                return false;
            }
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--assets") {
            // Missing files inside the folder are the program's business; a folder that
            // is not there is a mistyped argument, which would only show an empty sky.
            std::error_code error;
            if (value.empty() || !std::filesystem::is_directory(value, error)) {
                std::fprintf(stderr, "scene-capture: %.*s is not a folder\n",
                             static_cast<int>(value.size()), value.data());
                return false;
            }
            options.assets = value;
        } else if (name == "--seconds") {
            if (!ParseDouble(value, options.seconds) || !(options.seconds <= RESET_PERIOD) ||
                FrameCount(options.seconds) < 1) {
                return false;
            }
        } else if (name == "--quality") {
            double quality = 0.0;
            if (!ParseDouble(value, quality) || !(quality >= 0.0 && quality <= 100.0) ||
                quality != std::floor(quality)) {
                return false;
            }
            options.quality = static_cast<int>(quality);
            options.qualityGiven = true;
        } else {
            return false;
        }
    }
    const bool animated = options.seconds > 0.0;
    if (options.out.empty()) {
        options.out = animated ? "scene.webp" : "scene.png";
    }
    // The file's name says what it holds: an animation is WebP, a still is not.
    if (animated != EndsWith(options.out, ".webp")) {
        std::fputs(animated ? "scene-capture: an animation's --out ends in .webp\n"
                            : "scene-capture: a .webp file needs --seconds\n",
                   stderr);
        return false;
    }
    if (options.qualityGiven && !animated) {
        return false;
    }
    return !animated ||
           InsidePeriod(options.time + FRAME_LENGTH * (FrameCount(options.seconds) - 1));
}

// Runs frames, one simulation step each, until the scene has taken this many steps.
void StepTo(long steps, long& stepsTaken) {
    for (; stepsTaken < steps; ++stepsTaken) {
        // Just past the next step, counted from where the loop's own step clock stands.
        SetHeadlessClock(loopState.stepClock + STEP_LENGTH + STEP_MARGIN);
        RunFrame();
    }
}

// Frame j shows the scene as a still capture at T + 40 ms x j shows it.
bool WriteAnimation(const CaptureOptions& options, long& stepsTaken) {
    WebpAnimationWriter writer;
    bool written = BeginWebpAnimation(writer, HEADLESS_WIDTH, HEADLESS_HEIGHT, options.quality);
    const long frames = FrameCount(options.seconds);
    for (long j = 0; written && j < frames; ++j) {
        StepTo(StepsAt(options.time + FRAME_LENGTH * static_cast<double>(j)), stepsTaken);
        written = AddWebpFrame(writer, ReadHeadlessFrame().data(), FRAME_MS);
    }
    return FinishWebpAnimation(writer, options.out) && written;
}

} // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    if (!ParseOptions(argc, argv, options)) {
        PrintUsage();
        return 2;
    }
    // The software rasteriser renders the same bits every run.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);

    // The first frame's scene reset reads this clock, so it also seeds the crowd.
    SetHeadlessClock(options.seed);
    if (!options.assets.empty()) {
        SetAssetDirectory(options.assets);
    }
    StartUp();
    RunFrame();
    if (options.cameraMoved) {
        // The first frame's reset put the camera at its start; the offset goes on top, and
        // the first frame is drawn again from there (same clock reading: no step is taken).
        loopState.cameraX =
            static_cast<float>(static_cast<double>(loopState.cameraX) + options.cameraRight);
        loopState.cameraZ =
            static_cast<float>(static_cast<double>(loopState.cameraZ) + options.cameraNearer);
        RunFrame();
    }
    long stepsTaken = 0;

    bool written = false;
    if (options.seconds > 0.0) {
        written = WriteAnimation(options, stepsTaken);
    } else {
        StepTo(StepsAt(options.time), stepsTaken);
        const std::vector<std::uint8_t> frame = ReadHeadlessFrame();
        written = WritePng(options.out, HEADLESS_WIDTH, HEADLESS_HEIGHT, frame.data());
    }
    if (!written) {
        std::fprintf(stderr, "scene-capture: cannot write %s\n", options.out.c_str());
        return 1;
    }
    return 0;
}
