// scene-convert MODEL DIR: a model of any program that Open Asset Import reads, as the six
// files of a figure; scene-convert DIR MODEL.glb: the figure of DIR out as a model.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/memory_limit.h"
#include "tools/check/asset_check.h"
#include "tools/common/terminal_text.h"
#include "tools/convert/figure_files.h"
#include "tools/convert/guarded_run.h"
#include "tools/convert/model_export.h"
#include "tools/convert/model_import.h"
#include "tools/convert/utf8_path.h"

namespace {

// What the tool may take in all: a model of up to MAX_MODEL_BYTES, read and converted,
// fits well within it; a file that declares billions of vertices does not, and is refused
// when the allocation fails, instead of filling the machine's memory.
constexpr std::uint64_t MAX_PROCESS_BYTES = 8ull << 30;

// The reading of a model runs on a thread with a stack of this size, which the node chains
// that the import takes (see import_guard.h) stay well inside, on every system.
constexpr std::size_t READING_STACK_BYTES = std::size_t{256} << 20;

// How long reading and converting one model may take, unless --time-limit says more.
constexpr unsigned DEFAULT_TIME_LIMIT_SECONDS = 300;

constexpr const char* USAGE =
    "usage: scene-convert [--fit] [--whole] [--body NAME] [--hair NAME] [--face NAME]\n"
    "                     [--max-vertices N] [--allow-outside] [--time-limit SECONDS]\n"
    "                     [--verbose] MODEL DIR\n"
    "       scene-convert [--verbose] DIR MODEL.glb|MODEL.gltf|MODEL.obj\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "scene-convert: %s\n%s", TerminalSafe(problem).c_str(), USAGE);
    return 2;
}

int Refuse(const std::string& error) {
    std::fprintf(stderr, "scene-convert: %s\n", TerminalSafe(error).c_str());
    return 1;
}

// scene-check's verdict on the folder, and its problems in its own words.
void PrintVerdict(const std::string& folder) {
    const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
    std::printf("scene-check %s: %s\n", TerminalSafe(folder).c_str(),
                TerminalSafe(CheckVerdict(result)).c_str());
    for (const FileCheck& file : result.files) {
        for (const Finding& finding : file.findings) {
            if (finding.severity == Severity::Problem) {
                std::printf("  %s: %s\n", TerminalSafe(file.name).c_str(),
                            TerminalSafe(finding.text).c_str());
            }
        }
    }
    for (const PartOutcome& part : result.parts) {
        for (const Finding& finding : part.findings) {
            if (finding.severity == Severity::Problem) {
                std::printf("  %s: %s\n", TerminalSafe(part.part).c_str(),
                            TerminalSafe(finding.text).c_str());
            }
        }
    }
}

bool ReadCount(const std::string& text, std::size_t& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    LimitProcessMemory(MAX_PROCESS_BYTES);
    ConvertOptions options;
    std::vector<std::string> operands;
    bool importOnly = false;
    unsigned timeLimit = DEFAULT_TIME_LIMIT_SECONDS;
    // UTF-8 on every system, so that models and folders named in any language are found.
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const std::size_t count = arguments.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& argument = arguments[i];
        const char* partFlags[3] = {"--body", "--hair", "--face"};
        bool partFlag = false;
        for (int part = 0; part < 3; ++part) {
            if (argument == partFlags[part]) {
                if (i + 1 >= count || arguments[i + 1].empty()) {
                    return Usage(argument + " takes a name");
                }
                options.partNames[part] = arguments[++i];
                partFlag = true;
            }
        }
        if (partFlag) {
            importOnly = true;
        } else if (argument == "--fit") {
            options.fit = true;
            importOnly = true;
        } else if (argument == "--whole") {
            options.whole = true;
            importOnly = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--max-vertices") {
            std::size_t value = 0;
            if (i + 1 >= count || !ReadCount(arguments[i + 1], value) || value < 3 ||
                value > MAX_PART_VERTICES) {
                return Usage("--max-vertices takes a number from 3 to " +
                             std::to_string(MAX_PART_VERTICES));
            }
            options.maxVertices = value;
            importOnly = true;
            ++i;
        } else if (argument == "--allow-outside") {
            options.allowOutside = true;
            importOnly = true;
        } else if (argument == "--time-limit") {
            std::size_t value = 0;
            if (i + 1 >= count || !ReadCount(arguments[i + 1], value) || value < 1 ||
                value > 86400) {
                return Usage("--time-limit takes a number of seconds from 1 to 86400");
            }
            timeLimit = static_cast<unsigned>(value);
            importOnly = true;
            ++i;
        } else if (argument == "--help" || argument == "-h") {
            std::printf("%s", USAGE);
            return 0;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage("unknown option " + argument);
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.size() != 2) {
        return Usage("give a model and a folder, or a folder and a model");
    }
    std::error_code code;
    const bool exporting =
        std::filesystem::is_directory(PathFromUtf8(operands[0]), code) && IsExportName(operands[1]);
    FigureData figure;
    std::string error;
    if (exporting) {
        if (importOnly) {
            return Usage(
                "--fit, --whole, --max-vertices and the part names are for reading a model");
        }
        if (!ReadFigureFolder(operands[0], figure, error)) {
            return Refuse(error);
        }
        if (!ExportFigure(figure, operands[1], error)) {
            return Refuse(error);
        }
        std::printf("scene-convert: wrote %s from the figure of %s\n",
                    TerminalSafe(operands[1]).c_str(), TerminalSafe(operands[0]).c_str());
        return 0;
    }
    std::vector<std::string> notes;
    // assimp reports a failed allocation as an error of its own; one in the tool's own
    // steps ends here, as a refusal, not a crash.
    bool imported = false;
    GuardedRun guard;
    guard.stackBytes = READING_STACK_BYTES;
    guard.seconds = timeLimit;
    guard.crashLine = "scene-convert: " + TerminalSafe(operands[0]) +
                      ": cannot be read as a model: the reader crashed on it";
    guard.timeLine = "scene-convert: " + TerminalSafe(operands[0]) + ": reading it took over " +
                     std::to_string(timeLimit) +
                     " s, the most the tool takes (--time-limit gives it longer)";
    try {
        RunGuarded([&] { imported = ImportModel(operands[0], options, figure, notes, error); },
                   guard);
    } catch (const std::bad_alloc&) {
        error = operands[0] + ": needs more memory than the tool takes (" +
                std::to_string(MAX_PROCESS_BYTES >> 30) + " GB)";
    }
    if (!imported) {
        return Refuse(error);
    }
    for (const std::string& note : notes) {
        std::printf("scene-convert: %s\n", TerminalSafe(note).c_str());
    }
    if (!WriteFigureFolder(operands[1], figure, error)) {
        return Refuse(error);
    }
    std::printf("scene-convert: wrote the six files of %s into %s\n",
                TerminalSafe(operands[0]).c_str(), TerminalSafe(operands[1]).c_str());
    PrintVerdict(operands[1]);
    return 0;
}
