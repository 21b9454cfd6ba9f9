// The command line of a tool as UTF-8 strings, whatever the system hands over, so that a
// folder or file name in any language reaches the tool as it was typed.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name. On POSIX systems argv as it is; on Windows the
// wide-character command line, converted, since the narrow one holds only the letters of
// the system's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);
