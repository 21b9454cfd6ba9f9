// Exit signals in the browser, where a page changes no display mode: nothing to catch.
#include <cstdlib>

#include "platform/exit_signals.h"

void CatchExitSignals() {}

int PendingEndSignal() {
    return 0;
}

void EndBySignal(int) {
    std::_Exit(1); // not called: no signal is ever noted here
}
