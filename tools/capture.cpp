// scene-capture: renders the scene on the headless host at a chosen simulation time and
// seed, from the default assets or another folder, and writes the frame as a PNG.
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

namespace {

constexpr double STEP_LENGTH = 0.025;
// The scene resets when more than 30 s have passed, so a capture stays inside one period.
constexpr double RESET_PERIOD = 30.0;
// A hair more than one step per frame, so that every frame takes exactly one step.
constexpr double STEP_MARGIN = 0.000001;
constexpr double MAX_SEED = 1e9;
// Far enough to frame any part of the crowd, near enough to stay a camera move.
constexpr double MAX_CAMERA_OFFSET = 10.0;

struct CaptureOptions {
    double time = 12.0;
    double seed = 1000.0;
    std::string out = "scene.png";
    std::string assets; // empty: beside the program, as the program reads them
    bool cameraMoved = false;
    double cameraRight = 0.0; // how far the scene moves to the right, as the cursor keys move it
    double cameraNearer = 0.0;
};

void PrintUsage() {
    std::fputs("usage: scene-capture [--time T] [--seed S] [--assets DIR] [--camera X,Z]\n"
               "                     [--out FILE.png]\n"
               "  --time T      simulation time in seconds, 0 to 29.95, rounded to whole\n"
               "                25 ms steps (default 12)\n"
               "  --seed S      clock reading at the first scene reset, which seeds the\n"
               "                crowd; at most 1e9 in size (default 1000)\n"
               "  --assets DIR  read the six asset files from DIR instead of beside the\n"
               "                program; missing or broken ones show as the program\n"
               "                shows them\n"
               "  --camera X,Z  moves the scene X to the right and Z nearer, in scene\n"
               "                units, as the cursor keys would; at most 10 each (default 0,0)\n"
               "  --out FILE    where the 1024 x 768 PNG goes (default scene.png)\n",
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

bool ParseOptions(int argc, char** argv, CaptureOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const std::string_view value = argv[++i];
        if (name == "--time") {
            // Frame k is shown at k steps past the reset; the frame 30 s on would reset again.
            if (!ParseDouble(value, options.time) || !(options.time >= 0.0) ||
                !(options.time / STEP_LENGTH + 0.5 < RESET_PERIOD / STEP_LENGTH)) {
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
        } else {
            return false;
        }
    }
    return true;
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
    const long steps = static_cast<long>(options.time / STEP_LENGTH + 0.5);
    for (long k = 1; k <= steps; ++k) {
        // Just past the next step, counted from where the loop's own step clock stands.
        SetHeadlessClock(loopState.stepClock + STEP_LENGTH + STEP_MARGIN);
        RunFrame();
    }

    const std::vector<std::uint8_t> frame = ReadHeadlessFrame();
    if (!WritePng(options.out, HEADLESS_WIDTH, HEADLESS_HEIGHT, frame.data())) {
        std::fprintf(stderr, "scene-capture: cannot write %s\n", options.out.c_str());
        return 1;
    }
    return 0;
}
