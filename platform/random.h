// The pseudo-random generator of the crowd: seeded from a clock reading, uniform in [0, 1).
#pragma once

void SeedRandom(double clockReading);
double DrawRandom();
