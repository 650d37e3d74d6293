#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace brel::test {

int RunInChild(const std::function<int()> &body) {
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(body());  // no exit handlers, no flush of the parent's buffers
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

}  // namespace brel::test
