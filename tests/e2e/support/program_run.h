// The program under test as a child process: launch, exit status, stderr, memory, temp copies.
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

// Forks and executes argv[0] with stdin from /dev/null and stdout and stderr to the
// given descriptors (/dev/null for -1); envp null means this environment and a PATH
// search. The child is killed when the test process dies. With ownGroup it leads a
// process group of its own, so that its children can be ended with it. The pid, or -1.
int SpawnChild(char* const argv[], char* const envp[], int outputFd, int errorFd,
               bool ownGroup = false);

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

// Kills and reaps the process if it still runs.
void StopProgram(ProgramRun& run);

void SendSignal(const ProgramRun& run, int signal);

// VmRSS of a process in kB, or -1 when it cannot be read.
long ReadResidentKilobytes(int pid);

std::string ReadWholeFile(const std::string& path);

// A fresh directory under the system's temp directory, "" on failure.
std::string MakeTempDirectory();
void RemoveDirectoryTree(const std::string& path);

// Copies a file, keeping it executable; false on failure.
bool CopyExecutable(const std::string& from, const std::string& to);
bool CopyFile(const std::string& from, const std::string& to);

double NowSeconds();
void SleepSeconds(double seconds);
