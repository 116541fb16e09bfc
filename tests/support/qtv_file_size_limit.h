// Runs work while this process's files may not grow beyond a limit, so that a
// test can make a write fail part-way (root ignores file permissions).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace qtv_test {

// Runs `body` with the soft limit on file sizes at `limit` bytes and the
// signal for writes past it ignored (such writes then fail), puts both back
// and answers what `body` answers (0..127); -1 when the limit cannot be set.
// The limit is the process's: the work runs here rather than in a forked
// child, whose copy of a process with running threads could wait forever on
// a lock or a worker that only the parent has.
template <class Body>
int RunWithFileSizeLimit(rlim_t limit, Body&& body) {
  rlimit previous{};
  if (getrlimit(RLIMIT_FSIZE, &previous) != 0) return -1;
  if (previous.rlim_max != RLIM_INFINITY && limit > previous.rlim_max) limit = previous.rlim_max;
  struct sigaction ignore {}, previousAction {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, &previousAction) != 0) return -1;
  const rlimit limited{limit, previous.rlim_max};
  if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    sigaction(SIGXFSZ, &previousAction, nullptr);
    return -1;
  }
  const int result = body() & 127;
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previousAction, nullptr);
  return result;
}

}  // namespace qtv_test
