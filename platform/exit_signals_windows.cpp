// Exit signals on Windows, where the system gives the desktop mode back itself when
// the process ends: nothing to catch.
#include <cstdlib>

#include "platform/exit_signals.h"

void CatchExitSignals() {}

int PendingEndSignal() {
    return 0;
}

void EndBySignal(int) {
    std::_Exit(1); // not called: no signal is ever noted here
}
