// The web page's way in for a figure maker's own files: the page writes them into a
// folder of the browser's in-memory file system, then asks the program to show that
// folder; the answer is scene-check's report on it.
#include <emscripten/emscripten.h>

#include <string>

#include "tools/preview/checked_reload.h"

namespace {

// Kept until the next call, so that the page can copy it out.
std::string lastReport;

} // namespace

// Called by the page (index.html) between two frames: reads and checks the six files of
// folder and swaps them into the running scene, which goes on as it was. Returns
// scene-check's report on the folder.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ShowFigureFolder(const char* folder) {
    lastReport = FormatText(ReloadFigureChecked(folder));
    return lastReport.c_str();
}
