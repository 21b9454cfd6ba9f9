// Running a command line through the shell, keeping what it wrote on stdout and how it
// ended: for tests that run one of the tools as a user would.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>

struct CommandRun {
    int exitCode; // -1 when the command could not be started or did not exit by itself
    std::string output;
};

inline CommandRun RunCommand(const std::string& command) {
    CommandRun run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
