// Reading a model so that it cannot end the tool with a signal nor hold it without end:
// the readers of Open Asset Import recurse with the model's nesting and trust much of what
// a file says, so the reading runs on a thread with a large stack of its own, and a crash
// that still gets through, or a model that takes too long, ends the tool with one line
// and exit code 1.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct GuardedRun {
    std::size_t stackBytes = 0; // of the thread that does the work
    unsigned seconds = 0;       // how long the work may take; 0 for no limit
    // What stderr gets on a crash (its signal's or exception's name follows in
    // parentheses) and when the time is up, each without its line end.
    std::string crashLine;
    std::string timeLine;
};

// Runs work as run says and waits for it; an exception that work throws is thrown again
// here. Past a crash or the time limit this does not return: the process ends with exit
// code 1 after the line. Where the system has no threads (the web), work runs on the
// caller's own stack, with no time limit.
void RunGuarded(const std::function<void()>& work, const GuardedRun& run);
