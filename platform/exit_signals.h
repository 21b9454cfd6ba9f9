// Signals that end the program while it may hold a changed display mode:
// exit_signals_posix.cpp, and exit_signals_none.cpp where no mode outlives the
// process. SIGINT and SIGTERM are not among them: SDL turns those into close requests.
#pragma once

// Installs the handlers. A hang-up (the terminal closed), or a fault or quit signal
// sent by another process, is only noted, for the host to act on at its next present;
// a real fault of the process first has the host put back the display mode
// (PutBackDisplayMode), then ends the process as the signal would.
void CatchExitSignals();

// The signal noted for the host, or 0.
int PendingEndSignal();

// Ends the process as the signal would have; the host calls it once its window is closed.
[[noreturn]] void EndBySignal(int signalNumber);

// Supplied by the host: gives back the desktop mode if the program changed it. Called
// from a signal handler, when the process is ending anyway.
void PutBackDisplayMode();
