// scene-check's verdict in a few words, for a caption: "as intended", or how many
// problems and in which files.
#pragma once

#include <string>

#include "tools/check/asset_check.h"

// "as intended"; "FILE: 2 problems" when one file has problems; "5 problems in FILE,
// FILE" for several; "1 problem in how the files go together".
std::string CheckVerdict(const CheckResult& result);
