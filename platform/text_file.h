// Line input with the mesh reader's exact rules: LF ends a line, a CR right before
// it goes with it, other CRs are kept, a last unterminated line is read whole, and
// reading past the end gives an empty line.
#pragma once

#include <string>
// (declarations added by the mesh reader work)
