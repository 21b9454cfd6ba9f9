// scene-check [--json] [DIR | FILE...]: tells the people who make figures what the
// program will make of their asset files. Exit code 0 when everything will look as
// intended, 1 when something will not, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/file_read.h"
#include "platform/arguments.h"
#include "platform/executable.h"
#include "tools/check/asset_check.h"
#include "tools/common/terminal_text.h"

namespace {

constexpr const char* USAGE =
    "usage: scene-check [--json] [DIR | FILE...]\n"
    "Reads asset files as the scene does and tells what it will make of them.\n"
    "  DIR       the six asset files the program would read there\n"
    "  FILE...   those files, each on its own (meshes: .x, pictures: .bmp)\n"
    "  (nothing) the six asset files beside scene-check, where the program reads them\n"
    "  --json    one JSON object instead of text\n"
    "Exit code 0 when everything will look as intended, 1 when something will not,\n"
    "2 on a usage error.\n";

// A path written as a folder's ("figure/"), which may since have gone.
bool NamesFolder(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

int Run(int argc, char** argv) {
    bool json = false;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (const std::string& argument : ProgramArguments(argc, argv)) {
        if (!optionsEnd && argument == "--json") {
            json = true;
        } else if (!optionsEnd && (argument == "--help" || argument == "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "scene-check: unknown option %s\n%s",
                         TerminalSafe(argument).c_str(), USAGE);
            return 2;
        } else {
            paths.push_back(argument);
        }
    }
    CheckResult result{};
    if (paths.empty() || (paths.size() == 1 && (IsFolder(paths[0]) || NamesFolder(paths[0])))) {
        const std::string folder = paths.empty() ? ExecutableDirectory() : paths[0];
        result = CheckAssets(folder, ReadAssetFolder(folder));
    } else {
        for (const std::string& path : paths) {
            if (IsFolder(path)) {
                std::fprintf(stderr, "scene-check: %s is a folder; give one folder alone\n%s",
                             TerminalSafe(path).c_str(), USAGE);
                return 2;
            }
        }
        result = CheckFiles(paths);
    }
    const std::string out = json ? FormatJson(result) : FormatText(result);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return result.problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Reading is bounded whatever the files hold; should memory run out all the same,
    // the tool says so rather than aborting.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("scene-check: out of memory\n", stderr);
        return 2;
    }
}
