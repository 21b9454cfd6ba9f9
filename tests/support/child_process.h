// Work done in a forked child, for tests whose conditions must not reach the test process:
// a user without privileges (files without read permission are readable to root), or an
// address-space limit. The child hands back a string; assertions stay in the parent.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childprocess {

// Drops every privilege for good: to the user nobody, in its own group and no others.
// True when the process then runs as a user other than root.
inline bool BecomeNobody() {
    if (geteuid() != 0) {
        return true;
    }
    const passwd* nobody = getpwnam("nobody");
    const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
    // The group first: once the user is changed, the group can no longer be.
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) {
        return false;
    }
    return geteuid() != 0 && getuid() != 0;
}

// Runs work in a forked child (as nobody when dropPrivileges is set and the tests run as
// root) and returns what it returned; nullopt when the child could not be started, could
// not drop its privileges or did not end by itself.
inline std::optional<std::string> RunInChild(const std::function<std::string()>& work,
                                             bool dropPrivileges) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        if (dropPrivileges && !BecomeNobody()) {
            _exit(3);
        }
        const std::string result = work();
        std::size_t written = 0;
        while (written < result.size()) {
            const ssize_t put =
                write(pipeEnds[1], result.data() + written, result.size() - written);
            if (put <= 0) {
                _exit(4);
            }
            written += static_cast<std::size_t>(put);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

// Work as nobody, the way a person without the files' permissions meets them.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& work) {
    return RunInChild(work, true);
}

} // namespace childprocess
