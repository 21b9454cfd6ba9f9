// The program's clock on Windows: the performance counter, monotonic and finer than a
// microsecond, in seconds since the system started.
#include "platform/clock.h"

#include <windows.h>

double ReadClock() {
    static LONGLONG frequency = 0; // ticks per second, fixed at boot
    if (frequency == 0) {
        LARGE_INTEGER reading;
        QueryPerformanceFrequency(&reading);
        frequency = reading.QuadPart;
    }
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the rest apart, so that no tick is lost however long the
    // system has been up.
    LONGLONG seconds = counter.QuadPart / frequency;
    LONGLONG rest = counter.QuadPart % frequency;
    return static_cast<double>(seconds) +
           static_cast<double>(rest) / static_cast<double>(frequency);
}

// Real time needs no moving on.
void StartFrameClock() {}
