// Floating-point text reading with the C++ library's from_chars: exact, and
// independent of the locale.
#include "formats/float_text.h"

#include <charconv>

bool ReadDecimalText(std::string_view text, double& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec != std::errc::result_out_of_range;
}

bool ReadHexIntegerText(std::string_view text, double& value) {
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::hex);
    return result.ec != std::errc::result_out_of_range;
}
