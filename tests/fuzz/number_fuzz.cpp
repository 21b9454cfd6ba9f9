// libFuzzer target for ConvertNumber and SplitField: no input may crash them, the plain
// decimal forms must agree bit for bit with the C library's correctly rounded strtod,
// and the view form of SplitField must agree with the string form.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <locale.h>

#include "mesh/mesh_reader.h"
#include "platform/bits.h"
#include "platform/number.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Texts on which our reading and strtod's must agree: a decimal number after white space
// and a sign, without the forms that differ on purpose (&-integers, "0x", d exponents)
// or that strtod alone knows (hex floats, inf, nan).
bool ComparableWithStrtod(std::string_view text) {
    if (text.find_first_of("&xXdD") != std::string_view::npos) {
        return false;
    }
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        i++;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        i++;
    }
    return i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double value = ConvertNumber(text);

    if (ComparableWithStrtod(text)) {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        // strtod stops at a NUL byte, and so does our reading, which takes NUL as text.
        const double expected = strtod_l(text.c_str(), nullptr, cLocale);
        Check(BitCast<std::uint64_t>(value) == BitCast<std::uint64_t>(expected));
    }

    double plain = 0.0;
    const std::size_t plainLength = ConvertPlainDecimalPrefix(text, plain);
    Check(plainLength <= text.size());
    if (plainLength > 0) {
        // The plain prefix on its own reads the same through the full conversion.
        const double full = ConvertNumber(std::string_view(text).substr(0, plainLength));
        Check(BitCast<std::uint64_t>(plain) == BitCast<std::uint64_t>(full));
    }

    // Field by field, the view form and the string form of SplitField agree.
    if (!text.empty()) {
        const char separators[] = {';', ',', text[0]};
        for (char separator : separators) {
            std::string line = text.substr(1);
            std::string_view view = std::string_view(text).substr(1);
            for (int field = 0; field < 4; field++) {
                const float fromString = SplitField(line, separator);
                const float fromView = SplitFieldView(view, separator);
                Check(BitCast<std::uint32_t>(fromString) == BitCast<std::uint32_t>(fromView));
                Check(line == view);
            }
        }
    }
    return 0;
}
