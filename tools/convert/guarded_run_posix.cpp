// The guarded run on POSIX: a pthread with its own stack size, signal handlers on an
// alternate stack (a stack overflow leaves none of its own) that write the line with
// write(2) alone, and a timed wait.
#include "tools/convert/guarded_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

char crashLine[2048];
std::size_t crashLength = 0;

const int SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const char* const SIGNAL_NAMES[] = {"SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGABRT"};

void Write(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(2, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void OnCrash(int signal) {
    const char* name = "a signal";
    for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) {
        if (SIGNALS[i] == signal) {
            name = SIGNAL_NAMES[i];
        }
    }
    Write(crashLine, crashLength);
    Write(" (", 2);
    Write(name, std::strlen(name));
    Write(")\n", 2);
    ::_exit(1);
}

// An alternate stack for the calling thread's signal handlers.
struct AlternateStack {
    std::vector<char> memory = std::vector<char>(256 * 1024);
    stack_t previous{};
    AlternateStack() {
        stack_t stack{};
        stack.ss_sp = memory.data();
        stack.ss_size = memory.size();
        ::sigaltstack(&stack, &previous);
    }
    ~AlternateStack() {
        ::sigaltstack(&previous, nullptr);
    }
};

struct Job {
    const std::function<void()>* work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr thrown;
};

void* RunJob(void* data) {
    Job& job = *static_cast<Job*>(data);
    {
        AlternateStack stack;
        try {
            (*job.work)();
        } catch (...) {
            job.thrown = std::current_exception();
        }
    }
    const std::lock_guard<std::mutex> lock(job.mutex);
    job.done = true;
    job.finished.notify_all();
    return nullptr;
}

} // namespace

void RunGuarded(const std::function<void()>& work, const GuardedRun& run) {
    crashLength = std::min(run.crashLine.size(), sizeof crashLine);
    std::memcpy(crashLine, run.crashLine.data(), crashLength);
    AlternateStack mainStack;
    struct sigaction previous[sizeof SIGNALS / sizeof SIGNALS[0]];
    for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = OnCrash;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGNALS[i], &action, &previous[i]);
    }

    Job job;
    job.work = &work;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, run.stackBytes);
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, RunJob, &job) != 0) {
        // No thread to be had: the work runs here, on the stack there is.
        RunJob(&job);
    } else {
        std::unique_lock<std::mutex> lock(job.mutex);
        const auto done = [&] { return job.done; };
        if (run.seconds == 0) {
            job.finished.wait(lock, done);
        } else if (!job.finished.wait_for(lock, std::chrono::seconds(run.seconds), done)) {
            Write(run.timeLine.data(), run.timeLine.size());
            Write("\n", 1);
            ::_exit(1);
        }
        lock.unlock();
        ::pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) {
        ::sigaction(SIGNALS[i], &previous[i], nullptr);
    }
    if (job.thrown) {
        std::rethrow_exception(job.thrown);
    }
}
