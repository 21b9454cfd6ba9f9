// The program under test as the environment names it, its copies and its report.
#include "program.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "tests/support/files.h"

std::string ProgramFromEnvironment(const char* variable) {
    const char* path = std::getenv(variable);
    return path != nullptr ? path : "";
}

std::string ProgramUnderTest() {
    return ProgramFromEnvironment("SCENE_PROGRAM");
}

std::string ProgramDirectory(const std::string& programPath) {
    return std::filesystem::path(programPath).parent_path().string();
}

std::string ProgramBeside(const std::string& name) {
    std::string program = ProgramUnderTest();
    return program.empty() ? "" : ProgramDirectory(program) + "/" + name;
}

std::string PlaceProgramCopy(const std::string& programPath, const std::string& folder,
                             const std::string& fileName, bool withAssets) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || programPath.empty() || !CopyExecutable(programPath, folder + "/" + fileName)) {
        return "";
    }
    if (withAssets) {
        std::string source = ProgramDirectory(programPath);
        for (const char* asset : FIGURE_FILES) {
            if (!CopyFile(source + "/" + asset, folder + "/" + asset)) {
                return "";
            }
        }
    }
    return folder + "/" + fileName;
}

long TriangleCountOfFile(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == "#tri" && std::getline(file, line)) {
            return std::strtol(line.c_str(), nullptr, 10);
        }
    }
    return -1;
}

namespace {

// The words, then a decimal number (with a "-" in front only where negative is allowed),
// taken from the front of text.
bool TakeNumberAfter(std::string_view& text, std::string_view words, bool negative, long& value) {
    if (text.substr(0, words.size()) != words) {
        return false;
    }
    text.remove_prefix(words.size());
    if (!negative && !text.empty() && text.front() == '-') {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// "Scene triangles=<count> fps=<rate>" and nothing else.
bool MatchReport(const std::string& caption, bool negative, long& triangles, long& frameRate) {
    std::string_view text = caption;
    return TakeNumberAfter(text, "Scene triangles=", negative, triangles) &&
           TakeNumberAfter(text, " fps=", negative, frameRate) && text.empty();
}

} // namespace

bool ParseReport(const std::string& caption, long& triangles, long& frameRate) {
    return MatchReport(caption, true, triangles, frameRate);
}

bool IsReport(const std::string& caption) {
    long triangles = 0, frameRate = 0;
    return MatchReport(caption, false, triangles, frameRate);
}
