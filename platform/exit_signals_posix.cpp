// Hang-ups, faults and quit signals on POSIX systems, where a display mode that the
// program changed stays changed after the process ends.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/exit_signals.h"

namespace {

// A signal that another process sent, waiting for the host's next present.
volatile sig_atomic_t pendingSignal = 0;

} // namespace

// Seconds the program has to put the mode back and end after such a signal; a frame
// loop or a display library that hangs is then ended by SIGALRM's default action.
constexpr unsigned int GRACE_SECONDS = 2;

namespace {

void EndAsTheSignalWould(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber); // delivered once the handler returns, if not at once
}

void HandleEndSignal(int signalNumber, siginfo_t* info, void*) {
    alarm(GRACE_SECONDS);
    // A hang-up or quit (from the terminal), or any signal sent by another process, may
    // have interrupted the display library anywhere: the host acts on it at its next
    // present instead.
    bool sent = info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
    if (sent || signalNumber == SIGHUP || signalNumber == SIGQUIT) {
        pendingSignal = signalNumber;
        return;
    }
    // A real fault of this process, or its own abort: now or never.
    PutBackDisplayMode();
    EndAsTheSignalWould(signalNumber);
}

} // namespace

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
