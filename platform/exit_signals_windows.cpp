// Exit signals on Windows, where the system gives the desktop mode back itself when
// the process ends: nothing to catch.
#include <cstdlib>

#include "platform/exit_signals.h"

void CatchExitSignals() {}

bool HangUpArrived() {
    return false;
}

void EndByHangUp() {
    std::_Exit(1); // not called: there are no hang-ups here
}
