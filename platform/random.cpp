// The crowd's pseudo-random generator: a 64-bit Mersenne Twister seeded from the
// bits of a clock reading, so the same reading gives the same crowd.
#include "platform/random.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace {

std::mt19937_64 generator;

} // namespace

void SeedRandom(double clockReading) {
    std::uint64_t bits;
    std::memcpy(&bits, &clockReading, sizeof bits);
    generator.seed(bits);
}

double DrawRandom() {
    // The top 53 bits make a double that is uniform in [0, 1) and never 1.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}
