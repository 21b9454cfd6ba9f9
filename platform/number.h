// Text to number conversion for the mesh files: leading blanks, &H/&O/&B integers,
// "0x" as 0, d/D exponents, the longest decimal prefix correctly rounded, '.' always.
#pragma once

#include <string_view>

double ConvertNumber(std::string_view text);
