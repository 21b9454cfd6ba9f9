// Child processes: fork and exec with a parent-death signal, bounded waits, one way to end.
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

double NowSeconds() {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepSeconds(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

int SpawnChild(char* const argv[], char* const envp[], int outputFd, int errorFd, bool ownGroup) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A child must not outlive a test process that is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        if (ownGroup) {
            setpgid(0, 0);
        }
        int nullFd = open("/dev/null", O_RDWR);
        dup2(nullFd, 0);
        dup2(outputFd >= 0 ? outputFd : nullFd, 1);
        dup2(errorFd >= 0 ? errorFd : nullFd, 2);
        if (envp != nullptr) {
            execve(argv[0], argv, envp);
        } else {
            execvp(argv[0], argv);
        }
        _exit(127);
    }
    return pid;
}

namespace {

// A null-terminated array of pointers into words, which must outlive it.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

int SpawnChild(std::vector<std::string> argv, const std::vector<std::string>* environment,
               int outputFd, int errorFd, bool ownGroup) {
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<char*> argvPointers = Pointers(argv);
    if (environment == nullptr) {
        return SpawnChild(argvPointers.data(), nullptr, outputFd, errorFd, ownGroup);
    }
    std::vector<std::string> entries = *environment;
    std::vector<char*> envPointers = Pointers(entries);
    return SpawnChild(argvPointers.data(), envPointers.data(), outputFd, errorFd, ownGroup);
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        bool dropped = false;
        for (const std::string& prefix : prefixes) {
            dropped = dropped || text.rfind(prefix, 0) == 0;
        }
        if (!dropped) {
            environment.push_back(text);
        }
    }
    return environment;
}

int OpenLog(const std::string& path, bool append) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
}

bool LaunchProgram(ProgramRun& run, const std::string& programPath, const std::string& displayName,
                   const std::string& stderrPath,
                   const std::vector<std::string>& extraEnvironment) {
    if (programPath.empty()) {
        return false;
    }
    std::vector<std::string> environment =
        EnvironmentWithout({"DISPLAY=", "SDL_VIDEODRIVER=", "WAYLAND_DISPLAY=", "GALLIUM_DRIVER=",
                            "XDG_RUNTIME_DIR="});
    if (!displayName.empty()) {
        environment.push_back("DISPLAY=" + displayName);
    }
    environment.push_back("GALLIUM_DRIVER=llvmpipe");
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    int errorFd = OpenLog(stderrPath, false);
    if (errorFd < 0) {
        return false;
    }
    pid_t pid = SpawnChild({programPath}, &environment, -1, errorFd);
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
    result.inTime = !IsRunning(run);
    if (!result.inTime) {
        StopProgram(run);
    }
    if (run.reaped) {
        result.exited = WIFEXITED(run.status);
        result.exitCode = result.exited ? WEXITSTATUS(run.status) : -1;
        result.signal = WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0;
    }
    return result;
}

int EndProcess(int pid, double graceSeconds, bool wholeGroup) {
    if (pid <= 0) {
        return -1;
    }
    int target = wholeGroup ? -pid : pid;
    int status = 0;
    pid_t reaped = 0;
    if (graceSeconds > 0) {
        kill(target, SIGTERM);
        double start = NowSeconds();
        while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 &&
               NowSeconds() - start < graceSeconds) {
            SleepSeconds(0.01);
        }
    }
    // A group's other members may outlive its leader (a session bus, a bar).
    if (reaped == 0 || wholeGroup) {
        kill(target, SIGKILL);
    }
    if (reaped == 0) {
        reaped = waitpid(pid, &status, 0);
    }
    return reaped == pid ? status : -1;
}

void StopProgram(ProgramRun& run) {
    if (!IsRunning(run)) {
        return;
    }
    int status = EndProcess(run.pid, 0.0);
    if (status != -1) {
        run.reaped = true;
        run.status = status;
    }
}

void SendSignal(const ProgramRun& run, int signal) {
    if (run.pid > 0 && !run.reaped) {
        kill(run.pid, signal);
    }
}

ExitResult RunToEnd(const std::vector<std::string>& argv, double timeoutSeconds,
                    const std::string& outputPath, const std::vector<std::string>* environment) {
    int outputFd = outputPath.empty() ? -1 : OpenLog(outputPath, false);
    ProgramRun run;
    run.pid = SpawnChild(argv, environment, outputFd, outputFd);
    if (outputFd >= 0) {
        close(outputFd);
    }
    if (run.pid < 0) {
        return ExitResult{false, false, -1, 0, 0.0};
    }
    return WaitForExit(run, timeoutSeconds);
}

bool RunsCleanly(const std::vector<std::string>& argv, double timeoutSeconds) {
    ExitResult result = RunToEnd(argv, timeoutSeconds);
    return result.inTime && result.exited && result.exitCode == 0;
}

long ReadResidentKilobytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return name;
}
