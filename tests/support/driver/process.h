// Child processes for the tests that drive real programs: start, wait, stop, with
// every wait bounded.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int pid = -1;
    std::string stderrPath;
    bool reaped = false;
    int status = 0;         // as waitpid gives it, once reaped
    double startTime = 0.0; // NowSeconds() at launch
};

struct ExitResult {
    bool inTime;    // the process ended before the timeout (else it was killed)
    bool exited;    // ended through exit(), not by a signal
    int exitCode;   // when exited
    int signal;     // when killed by a signal
    double seconds; // how long the wait took
};

double NowSeconds();
void SleepSeconds(double seconds);

// Forks and executes argv[0] with stdin from /dev/null and stdout and stderr to the
// given descriptors (/dev/null for -1); envp null means this environment and a PATH
// search. The child is killed when the test process dies. With ownGroup it leads a
// process group of its own, so that its children can be ended with it. The pid, or -1.
int SpawnChild(char* const argv[], char* const envp[], int outputFd, int errorFd,
               bool ownGroup = false);
// The same from words; environment null means this environment and a PATH search.
int SpawnChild(std::vector<std::string> argv, const std::vector<std::string>* environment,
               int outputFd, int errorFd, bool ownGroup = false);

// This process's environment without the entries that start with one of the prefixes
// ("DISPLAY=", "XDG_").
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes);

// A log file opened for a child's output (appended to, or truncated first); -1 on failure.
int OpenLog(const std::string& path, bool append);

// Starts the program with DISPLAY set to displayName (left unset when empty), no
// SDL_VIDEODRIVER, WAYLAND_DISPLAY or XDG_RUNTIME_DIR, GALLIUM_DRIVER=llvmpipe and
// the extra "NAME=value" entries; its stderr goes to stderrPath.
bool LaunchProgram(ProgramRun& run, const std::string& programPath, const std::string& displayName,
                   const std::string& stderrPath,
                   const std::vector<std::string>& extraEnvironment = {});

// True while the process has not ended.
bool IsRunning(ProgramRun& run);

// Waits at most timeoutSeconds for the end; on timeout the process is killed (-9).
ExitResult WaitForExit(ProgramRun& run, double timeoutSeconds);

// The one way to end a child: SIGTERM, up to graceSeconds for it to go, then SIGKILL
// (at once when graceSeconds is 0), and the child reaped. With wholeGroup the signals
// go to its process group, which is killed in the end even when the leader went.
// The status waitpid gave, or -1 when the pid was no child to reap.
int EndProcess(int pid, double graceSeconds, bool wholeGroup = false);

// Kills and reaps the process if it still runs.
void StopProgram(ProgramRun& run);

void SendSignal(const ProgramRun& run, int signal);

// Runs a command to its end, its stdout and stderr to outputPath ("" for none), and
// kills it after timeoutSeconds; envp as for SpawnChild.
ExitResult RunToEnd(const std::vector<std::string>& argv, double timeoutSeconds,
                    const std::string& outputPath = "",
                    const std::vector<std::string>* environment = nullptr);
// True when it exited in time with code 0.
bool RunsCleanly(const std::vector<std::string>& argv, double timeoutSeconds);

// VmRSS of a process in kB, or -1 when it cannot be read.
long ReadResidentKilobytes(int pid);

// The full path of a program on PATH, or the name itself.
std::string FindOnPath(const std::string& name);
