// Exit signals in the browser, where a page changes no display mode: nothing to catch.
#include <cstdlib>

#include "platform/exit_signals.h"

void CatchExitSignals() {}

bool HangUpArrived() {
    return false;
}

void EndByHangUp() {
    std::_Exit(1); // not called: there are no hang-ups here
}
