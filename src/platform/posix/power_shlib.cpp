// The real power action, compiled only into the shared library: systemctl by absolute path with
// a fixed argument list and environment, never a shell, a PATH search or a caller's text.
// Authorisation stays with the system (polkit, CAP_SYS_BOOT); nothing here elevates.
#include "platform/power.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/env.h"

namespace brel {
namespace {

bool Run(const char *tool, char *const argv[]) {
    static char kPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    static char kLang[] = "LANG=C";
    char *const environment[] = {kPath, kLang, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    bool ready =
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t child = -1;
    bool started =
        ready && posix_spawn(&child, tool, &actions, &attributes, argv, environment) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    int status = 0;
    pid_t reaped;
    do
        reaped = waitpid(child, &status, 0);
    while (reaped < 0 && errno == EINTR);
    // A host that ignores SIGCHLD has the child reaped unseen: its outcome is unknown, and an
    // unknown outcome is not reported as success.
    return reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool PowerRequestShutdown(bool force, bool reboot) {
    // Set by the test runner, so that a test loading this library cannot stop the machine.
    if (EnvGet("QXBREL64_NO_SHUTDOWN") != nullptr)
        return false;
    static constexpr const char *kSystemctl[] = {"/usr/bin/systemctl", "/bin/systemctl"};
    char name[] = "systemctl";
    char poweroff[] = "poweroff";
    char restart[] = "reboot";
    // Windows' force closes programs without asking; its nearest meaning here is to ignore
    // inhibitor locks, not to skip the orderly stop of services (never --force, never reboot(2)).
    char ignoreInhibitors[] = "--ignore-inhibitors";
    char *const argv[] = {name, reboot ? restart : poweroff, force ? ignoreInhibitors : nullptr,
                          nullptr};
    for (const char *tool : kSystemctl)
        if (access(tool, X_OK) == 0)
            return Run(tool, argv);
    char shutdown[] = "shutdown";
    char powerOff[] = "-P";
    char again[] = "-r";
    char now[] = "now";
    char *const fallback[] = {shutdown, reboot ? again : powerOff, now, nullptr};
    return access("/sbin/shutdown", X_OK) == 0 && Run("/sbin/shutdown", fallback);
}

}  // namespace brel
