#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace brel::test {

ChildProcess::ChildProcess(const std::function<int(ChildProcess &)> &body) {
    if (pipe(readyPipe_) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(readyPipe_[0]);
        // Nothing may escape the body: the child would go on to run the rest of the tests.
        int status = 127;
        try {
            status = body(*this);
        } catch (...) {
        }
        _exit(status);
    }
    close(readyPipe_[1]);
    readyPipe_[1] = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        Kill();
        Wait();
    }
    if (readyPipe_[0] >= 0)
        close(readyPipe_[0]);
}

void ChildProcess::Ready() {
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(readyPipe_[1], &byte, 1);
}

bool ChildProcess::WaitReady() {
    char byte = 0;
    ssize_t got;
    while ((got = read(readyPipe_[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1;
}

void ChildProcess::Kill() {
    if (pid_ > 0)
        kill(pid_, SIGKILL);
}

void ChildProcess::Stop() {
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0)
        return;
    // Left waitable: an exit found here is still Wait()'s to report.
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

void ChildProcess::Continue() {
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

int ChildProcess::Wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace brel::test
