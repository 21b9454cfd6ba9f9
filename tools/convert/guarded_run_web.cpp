// The guarded run on the web: no threads of its own to wait on, so the work runs on the
// caller's stack; a trap in WebAssembly already ends the run with an error, not a signal.
#include "tools/convert/guarded_run.h"

void RunGuarded(const std::function<void()>& work, const GuardedRun&) {
    work();
}
