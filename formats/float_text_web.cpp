// Floating-point text reading in the browser, whose libc++ 13 has no floating-point
// from_chars: musl's strtod rounds correctly for any number of digits, and the
// browser's C library has only the "C" locale, so '.' is always the point.
#include "formats/float_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// strtod reads a NUL-terminated copy, so that it cannot read past the text.
bool ReadWithStrtod(std::string text, double& value) {
    errno = 0;
    const double read = std::strtod(text.c_str(), nullptr);
    if (std::isinf(read) || (read == 0.0 && errno == ERANGE)) {
        return false;
    }
    value = read;
    return true;
}

} // namespace

bool ReadDecimalText(std::string_view text, double& value) {
    return ReadWithStrtod(std::string(text), value);
}

bool ReadHexIntegerText(std::string_view text, double& value) {
    return ReadWithStrtod("0x" + std::string(text), value);
}
