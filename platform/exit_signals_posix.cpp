// Hang-ups, faults and quit signals on POSIX systems, where a display mode that the
// program changed stays changed after the process ends.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/exit_signals.h"

// A signal that another process sent, waiting for the host's next present.
static volatile sig_atomic_t pendingSignal = 0;

// Seconds a fault handler may spend putting the mode back before the process is
// ended anyway (the fault may have struck inside the display library itself).
constexpr unsigned int FAULT_GRACE_SECONDS = 2;

static void EndAsTheSignalWould(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber); // delivered once the handler returns, if not at once
}

static void HandleEndSignal(int signalNumber, siginfo_t* info, void*) {
    // Sent from outside (kill, a closed terminal) the signal may have interrupted the
    // display library anywhere: the host acts on it at its next present instead.
    bool sent = info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
    if (sent || signalNumber == SIGHUP) {
        pendingSignal = signalNumber;
        return;
    }
    // A real fault of this process, or its own abort: now or never.
    alarm(FAULT_GRACE_SECONDS);
    PutBackDisplayMode();
    EndAsTheSignalWould(signalNumber);
}

void CatchExitSignals() {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_sigaction = HandleEndSignal;
    action.sa_flags = SA_SIGINFO;
    const int END_SIGNALS[] = {SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
    for (int signalNumber : END_SIGNALS) {
        sigaction(signalNumber, &action, nullptr);
    }
}

int PendingEndSignal() {
    return pendingSignal;
}

void EndBySignal(int signalNumber) {
    EndAsTheSignalWould(signalNumber);
    std::_Exit(128 + signalNumber); // not reached: the signal ends the process
}
