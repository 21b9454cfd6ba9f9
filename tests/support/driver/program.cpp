// The program under test as the environment names it, its copies and its report.
#include "program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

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

bool ParseReport(const std::string& caption, long& triangles, long& frameRate) {
    static const std::regex REPORT("Scene triangles=(-?[0-9]+) fps=(-?[0-9]+)");
    std::smatch match;
    if (!std::regex_match(caption, match, REPORT)) {
        return false;
    }
    triangles = std::stol(match[1].str());
    frameRate = std::stol(match[2].str());
    return true;
}

bool IsReport(const std::string& caption) {
    static const std::regex REPORT("Scene triangles=[0-9]+ fps=[0-9]+");
    return std::regex_match(caption, REPORT);
}
