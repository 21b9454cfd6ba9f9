// The guarded run on Windows: a thread made with its own stack reserve, an unhandled
// exception filter (with stack kept back for it, so that a stack overflow reaches it) and
// a SIGABRT handler that write the line, and a timed wait.
#include "tools/convert/guarded_run.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <exception>

#include <windows.h>

namespace {

char crashLine[2048];
std::size_t crashLength = 0;

void Write(const char* text, std::size_t length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

[[noreturn]] void EndWith(const char* name) {
    Write(crashLine, crashLength);
    Write(" (", 2);
    Write(name, std::strlen(name));
    Write(")\n", 2);
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);
}

LONG WINAPI OnException(EXCEPTION_POINTERS* pointers) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    EndWith(code == EXCEPTION_STACK_OVERFLOW     ? "stack overflow"
            : code == EXCEPTION_ACCESS_VIOLATION ? "access violation"
                                                 : "an exception");
}

void OnAbort(int) {
    EndWith("abort");
}

struct Job {
    const std::function<void()>* work;
    std::exception_ptr thrown;
};

DWORD WINAPI RunJob(void* data) {
    Job& job = *static_cast<Job*>(data);
    ULONG kept = 64 * 1024;
    SetThreadStackGuarantee(&kept);
    try {
        (*job.work)();
    } catch (...) {
        job.thrown = std::current_exception();
    }
    return 0;
}

} // namespace

void RunGuarded(const std::function<void()>& work, const GuardedRun& run) {
    crashLength = std::min(run.crashLine.size(), sizeof crashLine);
    std::memcpy(crashLine, run.crashLine.data(), crashLength);
    const LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(OnException);
    const auto previousAbort = std::signal(SIGABRT, OnAbort);

    Job job{&work, nullptr};
    HANDLE thread = CreateThread(nullptr, run.stackBytes, RunJob, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        RunJob(&job);
    } else {
        const DWORD wait = WaitForSingleObject(
            thread, run.seconds == 0 ? INFINITE : static_cast<DWORD>(run.seconds) * 1000);
        if (wait == WAIT_TIMEOUT) {
            Write(run.timeLine.data(), run.timeLine.size());
            Write("\n", 1);
            TerminateProcess(GetCurrentProcess(), 1);
            ExitProcess(1);
        }
        CloseHandle(thread);
    }
    SetUnhandledExceptionFilter(previousFilter);
    std::signal(SIGABRT, previousAbort);
    if (job.thrown) {
        std::rethrow_exception(job.thrown);
    }
}
