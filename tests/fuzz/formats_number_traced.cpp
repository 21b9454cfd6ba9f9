// Number conversion compiled into the number fuzzer itself: the fuzz build leaves the
// library's copy untraced (coverage_ignore.txt), and this one, a file of its own, is
// traced, so the number fuzzer still sees every comparison it makes.
#include "formats/number.cpp"
