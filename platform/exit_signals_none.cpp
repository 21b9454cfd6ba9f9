// Exit signals where a display mode needs no putting back after the process ends
// (Windows gives it back itself, a page changes none): nothing to catch.
#include <cstdlib>

#include "platform/exit_signals.h"

void CatchExitSignals() {}

int PendingEndSignal() {
    return 0;
}

void EndBySignal(int) {
    std::_Exit(1); // not called: no signal is ever noted here
}
