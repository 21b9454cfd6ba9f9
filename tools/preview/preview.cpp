// scene-preview [--seed N] [DIR]: the scene in a window, as the program shows it, from
// the six asset files in DIR; whenever one of them is renamed into place, or changes
// and has stopped changing (or at least once a second while changes keep coming), it
// reads all six again on a thread of its own and swaps the new figure into the running
// scene. At start and after every load it prints scene-check's report for the folder,
// and the caption carries its verdict.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/figure_reload.h"
#include "app/frame_loop.h"
#include "app/startup.h"
#include "formats/file_read.h"
#include "platform/arguments.h"
#include "platform/asset_dir.h"
#include "platform/clock.h"
#include "platform/executable.h"
#include "platform/frame_loop.h"
#include "platform/window.h"
#include "tools/check/asset_check.h"
#include "tools/common/terminal_text.h"
#include "tools/preview/checked_reload.h"
#include "tools/preview/preview_loop.h"

namespace {

constexpr const char* USAGE =
    "usage: scene-preview [--seed N] [DIR]\n"
    "Shows the scene with the six asset files in DIR (default: the current folder) and\n"
    "puts them into the running scene again whenever one changes. Prints scene-check's\n"
    "report for the folder at start and after every load; the caption carries its verdict.\n"
    "  --seed N  every start of the scene draws the same crowd (N: a number, at most\n"
    "            1e9 in size, as scene-capture's --seed)\n"
    "Keys: the cursor keys move the camera, Space freezes and thaws the animation,\n"
    "R starts the scene afresh (a new crowd, the camera back), Escape ends.\n";

// Beyond this a clock reading as seed would no longer be told apart from its neighbours.
constexpr double MAX_SEED = 1e9;
// Between the report and the verdict: ASCII, so that the caption reads the same in the
// window's UTF-8 title and in the Latin-1 one that older window managers show.
constexpr const char* VERDICT_MARK = " - ";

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
int ParseOptions(const std::vector<std::string>& arguments, PreviewOptions& options) {
    bool folderGiven = false;
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; i++) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            return -1;
        }
        if (argument == "--seed") {
            if (i + 1 >= count || !ParseSeed(arguments[i + 1], options.seed)) {
                std::fprintf(stderr, "scene-preview: --seed takes a number\n%s", USAGE);
                return 2;
            }
            options.seedGiven = true;
            i++;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "scene-preview: unknown option %s\n%s",
                         TerminalSafe(argument).c_str(), USAGE);
            return 2;
        } else if (folderGiven) {
            std::fprintf(stderr, "scene-preview: one folder only\n%s", USAGE);
            return 2;
        } else {
            options.folder = argument;
            folderGiven = true;
        }
    }
    // Asked through the file layer, which takes UTF-8 names on every system.
    if (!IsFolder(options.folder)) {
        std::fprintf(stderr, "scene-preview: %s is not a folder\n",
                     TerminalSafe(options.folder).c_str());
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

// Escape ends the preview within half a second whatever is being read: a read in
// progress gets this long to stop.
constexpr double READ_STOP_WAIT = 0.25;

// What the preview keeps between its frames.
struct PreviewState {
    bool reported;   // a frame-rate report has been made
    bool captionDue; // a new verdict waits for a frame of the new figure
};

PreviewState preview;
// Never freed: a reading thread held up in the system past READ_STOP_WAIT still writes
// into it while the process ends.
PreviewLoop& previewLoop = *new PreviewLoop{};

// One frame of the scene, then the preview's keys and its look at the folder.
bool RunPreviewFrame() {
    if (!RunFrame()) {
        EndPreviewLoop(previewLoop, READ_STOP_WAIT);
        return false;
    }
    // The counter is 0 after a frame only when that frame made the report.
    preview.reported = preview.reported || loopState.frameCounter == 0;
    if (preview.captionDue) {
        ShowCaption(preview.reported);
        preview.captionDue = false;
    }
    const std::string& entry = loopControls.lastEntry;
    if (entry == " ") {
        FreezeScene(!loopControls.frozen);
    } else if (entry == "r" || entry == "R") {
        RestartScene();
    }
    // A folder gone leaves the figure shown until it is back; the report says why.
    CheckResult result;
    if (StepPreviewLoop(previewLoop, ReadClock(), result) != PreviewNews::None) {
        loopControls.captionTail = VERDICT_MARK + Report(result);
        preview.captionDue = true;
    }
    return true;
}

int Run(int argc, char** argv) {
    PreviewOptions options;
    if (int exitCode = ParseOptions(ProgramArguments(argc, argv), options)) {
        return exitCode < 0 ? 0 : exitCode;
    }
    if (options.seedGiven) {
        loopControls.seedHeld = true;
        loopControls.heldSeed = options.seed;
    }
    // Changes from the moment the files are first read count.
    StartPreviewLoop(previewLoop, options.folder, ReadClock());

    // Start-up as the program's, with the loading point the reload's: the first figure
    // is read and checked once, the same way as every later one.
    OpenSceneView();
    loopControls.captionTail = VERDICT_MARK + Report(ReloadFigureChecked(options.folder));
    SetRenderState();
    ShowCaption(false);

    // The platform's outer loop, as the program's: a held build steps as the program does.
    RunFrames(RunPreviewFrame);
}

} // namespace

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
