// scene-preview [--seed N] [DIR]: the scene in a window, as the program shows it, from
// the six asset files in DIR; whenever one of them changes and has stopped changing
// it loads all six again and starts the scene afresh. At start and after every load it
// prints scene-check's report for the folder, and the caption carries its verdict.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "app/figure_reload.h"
#include "app/frame_loop.h"
#include "app/startup.h"
#include "platform/asset_dir.h"
#include "platform/clock.h"
#include "platform/exe_dir.h"
#include "platform/window.h"
#include "tools/check/asset_check.h"
#include "tools/preview/check_verdict.h"
#include "tools/preview/checked_reload.h"
#include "tools/preview/folder_watch.h"

namespace {

constexpr const char* USAGE =
    "usage: scene-preview [--seed N] [DIR]\n"
    "Shows the scene with the six asset files in DIR (default: the current folder) and\n"
    "loads them again whenever one changes. Prints scene-check's report for the folder\n"
    "at start and after every load; the caption carries its verdict.\n"
    "  --seed N  every start of the scene draws the same crowd (N: a number, at most\n"
    "            1e9 in size, as scene-capture's --seed)\n"
    "Keys: the cursor keys move the camera, Space freezes and thaws the animation,\n"
    "R starts the scene afresh, Escape ends.\n";

// Beyond this a clock reading as seed would no longer be told apart from its neighbours.
constexpr double MAX_SEED = 1e9;
// A dot in the middle (U+00B7, in UTF-8) between the report and the verdict.
constexpr const char* VERDICT_MARK = " \xC2\xB7 ";

struct PreviewOptions {
    std::string folder = ".";
    bool seedGiven = false;
    double seed = 0.0;
};

bool ParseSeed(std::string_view text, double& seed) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seed);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::fabs(seed) <= MAX_SEED;
}

// 0 to go on, else the exit code.
int ParseOptions(int argc, char** argv, PreviewOptions& options) {
    bool folderGiven = false;
    for (int i = 1; i < argc; i++) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            return -1;
        }
        if (argument == "--seed") {
            if (i + 1 >= argc || !ParseSeed(argv[i + 1], options.seed)) {
                std::fprintf(stderr, "scene-preview: --seed takes a number\n%s", USAGE);
                return 2;
            }
            options.seedGiven = true;
            i++;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "scene-preview: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        } else if (folderGiven) {
            std::fprintf(stderr, "scene-preview: one folder only\n%s", USAGE);
            return 2;
        } else {
            options.folder = argument;
            folderGiven = true;
        }
    }
    std::error_code error;
    if (!std::filesystem::is_directory(options.folder, error)) {
        std::fprintf(stderr, "scene-preview: %s is not a folder\n", options.folder.c_str());
        return 2;
    }
    return 0;
}

// Prints scene-check's report for the folder, the same text as scene-check DIR, and
// returns its verdict.
std::string Report(const CheckResult& result) {
    const std::string text = FormatText(result);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return CheckVerdict(result);
}

// The report and the verdict beside it; before the first frame-rate report, the
// program's initial caption stands in for the report.
void ShowCaption(bool reported) {
    if (reported) {
        ShowReportCaption(loopState);
    } else {
        SetCaption(ExecutableCaption() + loopControls.captionTail);
    }
}

} // namespace

static int Run(int argc, char** argv) {
    PreviewOptions options;
    if (int exitCode = ParseOptions(argc, argv, options)) {
        return exitCode < 0 ? 0 : exitCode;
    }
    if (options.seedGiven) {
        loopControls.seedHeld = true;
        loopControls.heldSeed = options.seed;
    }
    // Changes from the moment the files are first read count.
    FolderWatch watch{};
    StartWatch(watch, options.folder, ReadClock());
    // The check reads the meshes through the mesh table, so it runs before the figure
    // is loaded.
    loopControls.captionTail =
        VERDICT_MARK + Report(CheckAssets(options.folder, ReadAssetFolder(options.folder)));

    SetAssetDirectory(options.folder);
    StartUp();
    ShowCaption(false);

    bool reported = false;   // a frame-rate report has been made
    bool captionDue = false; // a new verdict waits for a frame of the new figure
    while (RunFrame()) {
        // The counter is 0 after a frame only when that frame made the report.
        reported = reported || loopState.frameCounter == 0;
        if (captionDue) {
            ShowCaption(reported);
            captionDue = false;
        }
        const std::string& entry = loopControls.lastEntry;
        if (entry == " ") {
            FreezeScene(!loopControls.frozen);
        } else if (entry == "r" || entry == "R") {
            RestartScene();
        }
        if (ChangeSettled(watch, ReadClock())) {
            loopControls.captionTail = VERDICT_MARK + Report(ReloadFigureChecked(options.folder));
            captionDue = true;
        }
    }
    CloseAndExit(0);
}

int main(int argc, char** argv) {
    // Memory that cannot be had (under an address-space limit, say) ends the run with
    // words, not an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("scene-preview: out of memory\n", stderr);
        return 1;
    }
}
