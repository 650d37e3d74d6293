// Runs a piece of a test in a child process, for what may end the process or must own its
// session: a crash at a named step, a controlling terminal.
#pragma once

#include <functional>

namespace brel::test {

// Forks; the child runs `body` and ends at once with its result as the exit status (-1 when
// the fork failed). Returns the child's wait status.
int RunInChild(const std::function<int()> &body);

}  // namespace brel::test
