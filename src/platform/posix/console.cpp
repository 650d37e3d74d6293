#include "platform/console.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace brel {
namespace {

// Two threads saving and restoring the terminal's settings at once could leave it without
// line editing for good.
constinit pthread_mutex_t gTerminalLock = PTHREAD_MUTEX_INITIALIZER;

// Bytes a read would return at once: pipes, sockets, terminals and regular files all answer.
bool BytesWaiting() {
    int count = 0;
    return ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count > 0;
}

}  // namespace

bool ConsoleInputWaiting() {
    // A terminal counts only whole lines while it edits them. Its settings are changed only by
    // the foreground: a background process would be stopped by SIGTTOU.
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp())
        return BytesWaiting();
    pthread_mutex_lock(&gTerminalLock);
    bool waiting;
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        waiting = BytesWaiting();
    } else {
        struct termios keys = saved;
        keys.c_lflag &= tcflag_t(~ICANON);
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        bool changed = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
        waiting = BytesWaiting();
        if (changed)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    pthread_mutex_unlock(&gTerminalLock);
    return waiting;
}

}  // namespace brel
