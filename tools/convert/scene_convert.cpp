// scene-convert MODEL DIR: a model of any program that Open Asset Import reads, as the six
// files of a figure; scene-convert DIR MODEL.glb: the figure of DIR out as a model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "mesh/figure_parts.h"
#include "platform/arguments.h"
#include "platform/memory_limit.h"
#include "tools/check/asset_check.h"
#include "tools/common/terminal_text.h"
#include "tools/convert/figure_files.h"
#include "tools/convert/guarded_run.h"
#include "tools/convert/model_export.h"
#include "tools/convert/model_import.h"
#include "tools/convert/orientation.h"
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
    "usage: scene-convert [--fit | --keep-size] [--whole] [--body NAME] [--hair NAME] [--face "
    "NAME]\n"
    "                     [--up AXIS] [--turn DEGREES] [--max-vertices N] [--allow-outside]\n"
    "                     [--time-limit SECONDS] [--verbose] MODEL DIR\n"
    "       scene-convert [--verbose] DIR MODEL.glb|MODEL.gltf|MODEL.obj\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "scene-convert: %s\n%s", TerminalSafe(problem).c_str(), USAGE);
    return 2;
}

int Refuse(const std::string& error) {
    std::fprintf(stderr, "scene-convert: %s\n", TerminalSafe(error).c_str());
    return 1;
}

// Problems of one kind in one file: one line, with how often and the first few lines.
void PrintFindings(const std::string& where, const std::vector<Finding>& findings) {
    std::vector<bool> told(findings.size(), false);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (told[i] || findings[i].severity != Severity::Problem) {
            continue;
        }
        // A finding may stand for a run of lines alike (line to lastLine).
        std::vector<std::string> lines;
        long count = 0;
        for (std::size_t j = i; j < findings.size(); ++j) {
            const Finding& f = findings[j];
            if (!told[j] && f.severity == Severity::Problem && f.kind == findings[i].kind) {
                told[j] = true;
                const long last = std::max(f.line, f.lastLine);
                count += f.line > 0 ? last - f.line + 1 : 1;
                if (f.line > 0) {
                    lines.push_back(std::to_string(f.line) +
                                    (last > f.line ? " to " + std::to_string(last) : ""));
                }
            }
        }
        std::string text = findings[i].text;
        if (count > 1) {
            // The words of the first stand for all; of many, the first few lines.
            text += " (" + std::to_string(count) + " times";
            for (std::size_t k = 0; k < lines.size() && k < 3; ++k) {
                text += (k == 0 ? ", lines " : ", ") + lines[k];
            }
            text += lines.size() > 3 ? ", ...)" : ")";
        }
        std::printf("  %s: %s\n", TerminalSafe(where).c_str(), TerminalSafe(text).c_str());
    }
}

// scene-check's verdict on the folder, and its problems in its own words; after a warning
// of the tool's own, never a bare "as intended".
void PrintVerdict(const std::string& folder, const std::vector<std::string>& warnings) {
    const CheckResult result = CheckAssets(folder, ReadAssetFolder(folder));
    std::string verdict = CheckVerdict(result);
    if (result.problems == 0 && !warnings.empty()) {
        verdict += ", with " + std::to_string(warnings.size()) +
                   (warnings.size() == 1 ? " warning: " : " warnings, the first: ") + warnings[0];
    }
    std::printf("scene-check %s: %s\n", TerminalSafe(folder).c_str(),
                TerminalSafe(verdict).c_str());
    for (const FileCheck& file : result.files) {
        PrintFindings(file.name, file.findings);
    }
    for (const PartOutcome& part : result.parts) {
        PrintFindings(part.part, part.findings);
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
        // --body, --hair and --face: the parts' own names.
        bool partFlag = false;
        for (int part = 0; part < FIGURE_PART_COUNT; ++part) {
            if (argument == std::string("--") + FIGURE_PARTS[part].name) {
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
        } else if (argument == "--keep-size") {
            options.keepSize = true;
            importOnly = true;
        } else if (argument == "--whole") {
            options.whole = true;
            importOnly = true;
        } else if (argument == "--up") {
            if (i + 1 >= count || !ReadUpAxis(arguments[i + 1], options.upAxis, options.upSign)) {
                return Usage("--up takes an axis of the model: x, y, z, -x, -y or -z");
            }
            importOnly = true;
            ++i;
        } else if (argument == "--turn") {
            char* end = nullptr;
            const double degrees =
                i + 1 < count ? std::strtod(arguments[i + 1].c_str(), &end) : 0.0;
            if (i + 1 >= count || end == arguments[i + 1].c_str() || *end != '\0' ||
                !std::isfinite(degrees) || std::fabs(degrees) > 360.0) {
                return Usage("--turn takes degrees from -360 to 360");
            }
            options.turnDegrees = degrees;
            importOnly = true;
            ++i;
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
    if (options.fit && options.keepSize) {
        return Usage("--fit and --keep-size do not go together");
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
            return Usage("--fit, --keep-size, --whole, --up, --turn, --max-vertices, "
                         "--allow-outside, --time-limit and the part names are for reading a "
                         "model");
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
    std::vector<std::string> warnings;
    for (const std::string& note : notes) {
        std::printf("scene-convert: %s\n", TerminalSafe(note).c_str());
        if (note.rfind("warning: ", 0) == 0) {
            warnings.push_back(note.substr(9));
        }
    }
    if (!WriteFigureFolder(operands[1], figure, error)) {
        return Refuse(error);
    }
    std::printf("scene-convert: wrote the six files of %s into %s\n",
                TerminalSafe(operands[0]).c_str(), TerminalSafe(operands[1]).c_str());
    PrintVerdict(operands[1], warnings);
    return 0;
}
