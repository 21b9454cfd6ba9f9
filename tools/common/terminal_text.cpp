// Text as a terminal may show it, and the UTF-8 sequences it is made of.
#include "tools/common/terminal_text.h"

namespace {

// A byte as a C octal escape, "\\ooo".
std::string Octal(unsigned char c) {
    return {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
            static_cast<char>('0' + (c & 7))};
}

// The code point of a well-formed sequence of length bytes.
unsigned CodePoint(std::string_view text, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length == 1) {
        return byte(0);
    }
    unsigned value = byte(0) & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; i++) {
        value = value << 6 | (byte(i) & 0x3F);
    }
    return value;
}

// The characters that change the direction of the text after them, and so can show a
// name in another order than its bytes have (the marks, embeddings, overrides and
// isolates of Unicode's bidirectional algorithm), and the separators that end a line.
bool ChangesDirection(unsigned c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

std::string Escaped(unsigned c) {
    const char* digits = "0123456789ABCDEF";
    std::string out = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += digits[(c >> shift) & 0xF];
    }
    return out;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; i++) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = Utf8SequenceLength(text);
        const unsigned char c = static_cast<unsigned char>(text[0]);
        // U+0080 to U+009F are controls too (0xC2 0x9B is a terminal's CSI).
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (length == 0 || c1) {
            length = c1 ? 2 : 1;
            for (std::size_t i = 0; i < length; i++) {
                out += Octal(static_cast<unsigned char>(text[i]));
            }
        } else if (c < 0x20 || c == 0x7F) {
            const char* named = "\\a\\b\\t\\n\\v\\f\\r";
            out += c >= 7 && c <= 13 ? std::string(named + 2 * (c - 7), 2) : Octal(c);
        } else if (length > 1 && ChangesDirection(CodePoint(text, length))) {
            out += Escaped(CodePoint(text, length));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}
