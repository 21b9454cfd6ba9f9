// The command line on POSIX systems (and in the browser): the bytes of argv are the names.
#include "platform/arguments.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; i++) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}
