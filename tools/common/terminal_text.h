// Text as a terminal may show it: the tools print names and arguments that come from
// outside through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A name or message as a terminal may show it: control characters (and bytes that are
// not UTF-8) as C escapes, as `ls -b` writes them, so that a name cannot move the cursor
// or change colours; the characters that change the text's direction (U+202E and its
// kin) as \uXXXX, so that a name reads in the order of its bytes.
std::string TerminalSafe(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);
