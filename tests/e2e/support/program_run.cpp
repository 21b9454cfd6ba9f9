// Child processes for the end-to-end tests: every wait here is bounded.
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// Starts children by fork and exec and follows each one in a ProgramRun until its exit status has
// been collected. IsRunning is the step the others build on: it polls without blocking and, once
// the child has ended, stores the status and marks the run as reaped. WaitForExit repeats that
// poll up to its timeout and then falls back on StopProgram. After reaping, the pid may belong to
// another process, so the functions that take a run check the flag before they wait or signal.
extern char** environ;

double NowSeconds() {
    using Seconds = std::chrono::duration<double>;
    // The steady clock does not jump when the system time is set, so differences between two
    // readings are sound; a single value is no time of day.
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepSeconds(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

static bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int SpawnChild(char* const argv[], char* const envp[], int outputFd, int errorFd, bool ownGroup) {
    // Read before the fork, so that the child has its true parent's pid to compare with.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A child must not outlive a test process that is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never come; the
        // changed parent pid shows that case.
        if (getppid() != parent) {
            _exit(127);
        }
        if (ownGroup) {
            setpgid(0, 0);
        }
        int nullFd = open("/dev/null", O_RDWR);
        dup2(nullFd, 0);
        // Descriptors made by dup2 do not inherit close-on-exec, so 1 and 2 survive the exec even
        // when the originals close there.
        dup2(outputFd >= 0 ? outputFd : nullFd, 1);
        dup2(errorFd >= 0 ? errorFd : nullFd, 2);
        if (envp != nullptr) {
            execve(argv[0], argv, envp);
        } else {
            execvp(argv[0], argv);
        }
        // Reached only when exec failed. The parent still gets a valid pid and sees the failure
        // later, as exit code 127. _exit skips the exit handlers and stdio buffers copied from the
        // parent.
        _exit(127);
    }
    return pid;
}

bool LaunchProgram(ProgramRun& run, const std::string& programPath, const std::string& displayName,
                   const std::string& stderrPath,
                   const std::vector<std::string>& extraEnvironment) {
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> environment;
    // Inherited values are dropped rather than overridden, since appending a second entry of the
    // same name would leave it open which one the program reads.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (StartsWith(*entry, "DISPLAY=") || StartsWith(*entry, "SDL_VIDEODRIVER=") ||
            StartsWith(*entry, "WAYLAND_DISPLAY=") || StartsWith(*entry, "GALLIUM_DRIVER=") ||
            StartsWith(*entry, "XDG_RUNTIME_DIR=")) {
            continue;
        }
        environment.push_back(*entry);
    }
    if (!displayName.empty()) {
        environment.push_back("DISPLAY=" + displayName);
    }
    environment.push_back("GALLIUM_DRIVER=llvmpipe");
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // These pointers lead into the strings of environment, which must not change or go out of
    // scope before the fork.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = programPath;
    char* argv[] = {program.data(), nullptr};

    int errorFd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errorFd < 0) {
        return false;
    }
    pid_t pid = SpawnChild(argv, envp.data(), -1, errorFd);
    // The child has its own copy of the descriptor, so the parent's can go at once, whether or not
    // the fork worked.
    close(errorFd);
    if (pid < 0) {
        return false;
    }
    run.pid = pid;
    run.stderrPath = stderrPath;
    run.reaped = false;
    run.status = 0;
    run.startTime = NowSeconds();
    return true;
}

bool IsRunning(ProgramRun& run) {
    if (run.pid <= 0 || run.reaped) {
        return false;
    }
    int status = 0;
    // With WNOHANG, 0 means that the child is still running. A return equal to the pid reaps it,
    // and the status can be had only this once, hence the copy in run.
    if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
        run.reaped = true;
        run.status = status;
        return false;
    }
    return true;
}

ExitResult WaitForExit(ProgramRun& run, double timeoutSeconds) {
    ExitResult result{};
    double start = NowSeconds();
    while (IsRunning(run) && NowSeconds() - start < timeoutSeconds) {
        SleepSeconds(0.005);
    }
    result.seconds = NowSeconds() - start;
    // Asked again after the loop, so a child that ended during the last sleep still counts as in
    // time.
    result.inTime = !IsRunning(run);
    if (!result.inTime) {
        StopProgram(run);
    }
    // After a timeout this normally reports signal 9 with exitCode -1, from the kill just made.
    if (run.reaped) {
        result.exited = WIFEXITED(run.status);
        result.exitCode = result.exited ? WEXITSTATUS(run.status) : -1;
        result.signal = WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0;
    }
    return result;
}

void StopProgram(ProgramRun& run) {
    if (!IsRunning(run)) {
        return;
    }
    kill(run.pid, SIGKILL);
    int status = 0;
    // This wait has no timeout of its own: it relies on SIGKILL, which a process can neither catch
    // nor ignore.
    if (waitpid(run.pid, &status, 0) == run.pid) {
        run.reaped = true;
        run.status = status;
    }
}

void SendSignal(const ProgramRun& run, int signal) {
    // kill with a pid of 0 or below addresses whole groups of processes, so a run that was never
    // launched (-1) must not get through.
    if (run.pid > 0 && !run.reaped) {
        kill(run.pid, signal);
    }
}

long ReadResidentKilobytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // Skips the six characters of "VmRSS:"; strtol then passes over blanks and stops at
            // the unit, so "VmRSS:   5120 kB" gives 5120.
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// A file that cannot be opened gives "", the same as an empty one.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string MakeTempDirectory() {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "scene-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (error || mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

void RemoveDirectoryTree(const std::string& path) {
    // The empty path is what MakeTempDirectory returns on failure. Errors in removing are ignored,
    // as the error_code overload does not throw.
    if (!path.empty()) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

bool CopyExecutable(const std::string& from, const std::string& to) {
    if (!CopyFile(from, to)) {
        return false;
    }
    std::error_code error;
    std::filesystem::permissions(to, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    return !error;
}
