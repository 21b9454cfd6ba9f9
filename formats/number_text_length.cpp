// How much of a text the number conversion reads, for the checker's messages: the same
// scanners as the conversion, so that the two cannot disagree.
#include "formats/number.h"
#include "formats/number_scan.h"

std::size_t NumberTextLength(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        start++;
    }
    const std::string_view rest = text.substr(start);
    if (rest.size() >= 2 && rest[0] == '&') {
        const char b = rest[1];
        const bool named = b == 'H' || b == 'h' || b == 'O' || b == 'o' || b == 'B' || b == 'b';
        const int base = (b == 'H' || b == 'h') ? 16 : (b == 'B' || b == 'b') ? 2 : 8;
        std::size_t i = named ? 2 : 1;
        const std::size_t first = i;
        while (i < rest.size() && DigitValue(rest[i], base) >= 0) {
            i++;
        }
        return i > first ? start + i : 0;
    }
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        return 0;
    }
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n' ||
                               rest[i] == '\v' || rest[i] == '\f' || rest[i] == '\r')) {
        i++;
    }
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        i++;
    }
    const std::size_t length = ScanDecimal(rest.substr(i)).length;
    return length > 0 ? start + i + length : 0;
}
