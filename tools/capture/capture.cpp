// scene-capture: renders the scene on the headless host at a chosen simulation time and
// seed, from the default assets or another folder, and writes the frame as a PNG or a
// few seconds of frames as an animated WebP.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/asset_dir.h"
#include "platform/headless_host.h"
#include "tools/common/png_io.h"
#include "tools/common/terminal_text.h"
#include "tools/common/webp_io.h"

namespace {

// The scene resets when more than RESET_PERIOD has passed, so a capture stays inside
// one period; its clock reads STEP_MARGIN past each step (app/frame_loop.h).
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

void PrintUsage(std::FILE* stream) {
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
               "                or scene.webp with --seconds)\n"
               "  --help        this text\n",
               stream);
}

// One line on what is wrong with the arguments; false, so that a parser can return it.
// The value comes from the command line: it is shown as a terminal may show it.
bool Refuse(const char* format, std::string_view value = {}) {
    const std::string shown = TerminalSafe(value);
    std::fputs("scene-capture: ", stderr);
    std::fprintf(stderr, format, static_cast<int>(shown.size()), shown.data());
    std::fputs("\n", stderr);
    return false;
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
        if (name != "--time" && name != "--seed" && name != "--camera" && name != "--out" &&
            name != "--assets" && name != "--seconds" && name != "--quality") {
            return Refuse("unknown argument %.*s", name);
        }
        if (i + 1 >= argc) {
            return Refuse("%.*s needs a value", name);
        }
        const std::string_view value = argv[++i];
        if (name == "--time") {
            // The last 25 ms step before the reset at 30 s is 29.95; later times round to 30.
            if (!ParseDouble(value, options.time) || !InsidePeriod(options.time)) {
                return Refuse("--time must be at least 0 and less than 29.9875 (it is rounded "
                              "to whole 25 ms steps, the last at 29.95); got \"%.*s\"",
                              value);
            }
        } else if (name == "--seed") {
            // Beyond this the clock's resolution is coarser than the step margin.
            if (!ParseDouble(value, options.seed) || !(std::fabs(options.seed) <= MAX_SEED)) {
                return Refuse("--seed must be a number from -1e9 to 1e9; got \"%.*s\"", value);
            }
        } else if (name == "--camera") {
            if (!ParseCamera(value, options)) {
                return Refuse("--camera must be two numbers X,Z, each from -10 to 10; got "
                              "\"%.*s\"",
                              value);
            }
        } else if (name == "--out") {
            if (value.empty()) {
                return Refuse("--out must name a file");
            }
            options.out = value;
        } else if (name == "--assets") {
            // Missing files inside the folder are the program's business; a folder that
            // is not there is a mistyped argument, which would only show an empty sky.
            std::error_code error;
            if (value.empty() || !std::filesystem::is_directory(value, error)) {
                return Refuse("--assets must name a folder; %.*s is not a folder", value);
            }
            options.assets = value;
        } else if (name == "--seconds") {
            if (!ParseDouble(value, options.seconds) || !(options.seconds <= RESET_PERIOD) ||
                FrameCount(options.seconds) < 1) {
                return Refuse("--seconds must be at least 0.02 (one 40 ms frame) and at most "
                              "30; got \"%.*s\"",
                              value);
            }
        } else {
            double quality = 0.0;
            if (!ParseDouble(value, quality) || !(quality >= 0.0 && quality <= 100.0) ||
                quality != std::floor(quality)) {
                return Refuse("--quality must be a whole number from 0 to 100; got \"%.*s\"",
                              value);
            }
            options.quality = static_cast<int>(quality);
            options.qualityGiven = true;
        }
    }
    const bool animated = options.seconds > 0.0;
    if (options.out.empty()) {
        options.out = animated ? "scene.webp" : "scene.png";
    }
    // The file's name says what it holds: an animation is WebP, a still is not.
    if (animated != EndsWith(options.out, ".webp")) {
        return Refuse(animated ? "an animation's --out ends in .webp"
                               : "a .webp file needs --seconds");
    }
    if (options.qualityGiven && !animated) {
        return Refuse("--quality is for animations: it needs --seconds");
    }
    if (animated &&
        !InsidePeriod(options.time + FRAME_LENGTH * (FrameCount(options.seconds) - 1))) {
        return Refuse("--time and --seconds must end before the reset: the last frame, at "
                      "--time plus --seconds less 40 ms, at most at 29.95");
    }
    return true;
}

// Whether the output can be written, found out before anything is rendered: an existing
// file is opened for writing and left as it was, a new one is created and removed again.
// False with errno telling why.
bool CanWrite(const std::string& path) {
    // Non-blocking, so that a FIFO without a reader refuses instead of waiting.
    int descriptor = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor >= 0) {
        close(descriptor);
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    unlink(path.c_str());
    return true;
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

int Run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        PrintUsage(stdout);
        return 0;
    }
    CaptureOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("(scene-capture --help shows every argument)\n", stderr);
        return 2;
    }
    if (!CanWrite(options.out)) {
        std::fprintf(stderr, "scene-capture: cannot write %s: %s\n",
                     TerminalSafe(options.out).c_str(), std::strerror(errno));
        return 1;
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
    errno = 0;
    if (options.seconds > 0.0) {
        written = WriteAnimation(options, stepsTaken);
    } else {
        StepTo(StepsAt(options.time), stepsTaken);
        const std::vector<std::uint8_t> frame = ReadHeadlessFrame();
        written = WritePng(options.out, HEADLESS_WIDTH, HEADLESS_HEIGHT, frame.data());
    }
    if (!written) {
        std::fprintf(stderr, "scene-capture: cannot write %s%s%s\n",
                     TerminalSafe(options.out).c_str(), errno != 0 ? ": " : "",
                     errno != 0 ? std::strerror(errno) : "");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Memory that cannot be had (under an address-space limit, say) ends the run with
    // words, not an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("scene-capture: out of memory\n", stderr);
        return 1;
    }
}
