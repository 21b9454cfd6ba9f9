// Hang-ups, faults and quit signals on POSIX systems, where a display mode that the
// program changed stays changed after the process ends.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/exit_signals.h"

static volatile sig_atomic_t hangUpArrived = 0;

// Seconds a fault handler may spend putting the mode back before the process is
// ended anyway (the fault may have struck inside the display library itself).
constexpr unsigned int FAULT_GRACE_SECONDS = 2;

static void NoteHangUp(int) {
    hangUpArrived = 1;
}

static void HandleFatalSignal(int signalNumber) {
    alarm(FAULT_GRACE_SECONDS);
    PutBackDisplayMode();
    // The handler was reset to the default on entry, so this ends the process with
    // the status the signal gives.
    raise(signalNumber);
}

void CatchExitSignals() {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = NoteHangUp;
    sigaction(SIGHUP, &action, nullptr);

    action.sa_handler = HandleFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    const int FATAL_SIGNALS[] = {SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
    for (int signalNumber : FATAL_SIGNALS) {
        sigaction(signalNumber, &action, nullptr);
    }
}

bool HangUpArrived() {
    return hangUpArrived != 0;
}

void EndByHangUp() {
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    std::_Exit(128 + SIGHUP); // not reached: SIGHUP ends the process
}
