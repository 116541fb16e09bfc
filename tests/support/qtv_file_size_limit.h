// Runs work in a child process whose files may not grow beyond a limit, so
// that a test can make a write fail part-way (root ignores file permissions).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qtv_test {

// Runs `body` in a child whose files may not grow beyond `limit` bytes and
// answers the child's exit code, which is what `body` answers (0..127); -1
// when the child could not be made or did not exit by itself.
template <class Body>
int RunWithFileSizeLimit(rlim_t limit, Body&& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    alarm(60);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(body() & 127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace qtv_test
