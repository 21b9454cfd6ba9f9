// The program's clock on POSIX systems: the monotonic steady clock, in seconds.
#include "platform/clock.h"

#include <chrono>

double ReadClock() {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Real time needs no moving on.
void StartFrameClock() {}
