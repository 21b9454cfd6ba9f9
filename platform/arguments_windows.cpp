// The command line on Windows: the wide-character one, split as the C runtime splits it
// and converted to UTF-8; argv only when the system gives no wide one.
#include "platform/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include "formats/wide_text.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; i++) {
            arguments.emplace_back(argv[i]);
        }
        return arguments;
    }
    for (int i = 1; i < count; i++) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}
