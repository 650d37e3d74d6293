// A forked child process running a function, for tests across processes.
#pragma once

#include <sys/types.h>

#include <functional>

namespace brel::test {

class ChildProcess {
public:
    // `body` runs in the child, whose exit status is its result; it may call Ready() once to
    // release WaitReady() in the parent.
    explicit ChildProcess(const std::function<int(ChildProcess &)> &body);
    // Kills and reaps a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    void Ready();
    // False when the child ended without calling Ready().
    bool WaitReady();
    void Kill();
    // Stops the child (returning once it is stopped) and lets it go on.
    void Stop();
    void Continue();
    // The exit status, or 128 + the signal that ended it.
    int Wait();

private:
    pid_t pid_ = -1;
    int readyPipe_[2] = {-1, -1};
};

}  // namespace brel::test
