// The guarded run of a model's reading: the stack it promises is there, a crash becomes
// one line and exit code 1, and so does work past its time.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/leak_check.h"
#include "tools/convert/guarded_run.h"

namespace {

struct Ending {
    int exitCode = -1; // -1 when a signal ended it
    std::string err;
    double seconds = 0.0;
};

// work under RunGuarded in a child process, with its stderr kept.
Ending InChild(const std::function<void()>& work, unsigned seconds) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], 2);
        GuardedRun run;
        run.stackBytes = std::size_t{256} << 20;
        run.seconds = seconds;
        run.crashLine = "tool: model: the reader crashed";
        run.timeLine = "tool: model: out of time";
        RunGuarded(work, run);
        ::_exit(0);
    }
    ::close(ends[1]);
    Ending ending;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        ending.err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ending.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ending;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// Recurses with a page of stack a level, levels deep, and counts the levels; reading the
// page back after the call keeps each frame real.
int Deep(int levels) {
    volatile char page[4096];
    page[0] = static_cast<char>(levels);
    if (levels == 0) {
        return 0;
    }
    return Deep(levels - 1) + (page[0] == static_cast<char>(levels) ? 1 : 0);
}

TEST(GuardedRun, WorkHasItsLargeStack) {
    // 40,000 pages: 160 MB, twenty times the stack a Linux program's main thread has.
    const Ending ending = InChild(
        [] {
            if (Deep(40000) != 40000) {
                ::_exit(2);
            }
        },
        0);
    EXPECT_EQ(ending.exitCode, 0) << ending.err;
    EXPECT_TRUE(ending.err.empty()) << ending.err;
}

TEST(GuardedRun, ACrashIsOneLineAndExitCodeOne) {
    struct Crash {
        const char* name;
        std::function<void()> work;
    };
    const Crash crashes[] = {
        {"SIGSEGV", [] { std::raise(SIGSEGV); }},
        {"SIGABRT", [] { std::abort(); }},
        {"SIGFPE", [] { std::raise(SIGFPE); }},
        // A stack overflow leaves the handler no stack of the work's own.
        {"SIGSEGV", [] { ::_exit(Deep(1 << 30)); }},
    };
    for (const Crash& crash : crashes) {
        const Ending ending = InChild(crash.work, 0);
        EXPECT_EQ(ending.exitCode, 1) << crash.name << ": " << ending.err;
        EXPECT_EQ(FirstLine(ending.err),
                  std::string("tool: model: the reader crashed (") + crash.name + ")\n");
#ifndef SCENE_UNDER_ASAN
        // (AddressSanitizer warns of the large stack after it, on its own.)
        EXPECT_EQ(FirstLine(ending.err), ending.err);
#endif
    }
}

TEST(GuardedRun, WorkPastItsTimeIsOneLineAndExitCodeOne) {
    const Ending ending = InChild([] { std::this_thread::sleep_for(std::chrono::seconds(20)); }, 1);
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_EQ(ending.err, "tool: model: out of time\n");
    EXPECT_LT(ending.seconds, 10.0);
}

TEST(GuardedRun, AnExceptionOfTheWorkReachesTheCaller) {
    GuardedRun run;
    run.stackBytes = std::size_t{1} << 20;
    EXPECT_THROW(RunGuarded([] { throw std::bad_alloc(); }, run), std::bad_alloc);
}

} // namespace
