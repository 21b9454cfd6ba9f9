// The outer loop on the desktop systems: frames one after another, as fast as
// presenting allows.
#include "platform/clock.h"
#include "platform/frame_loop.h"
#include "platform/window.h"

void RunFrames(bool (*runFrame)()) {
    do {
        StartFrameClock();
    } while (runFrame());
    CloseAndExit(0);
}
