// A full disk for a test: code run in a child process whose files cannot
// grow beyond a limit, so that writes past it fail (EFBIG) as they would on
// a full disk, whatever the file system.
#ifndef TIECHECK_TESTS_SUPPORT_FILESIZELIMIT_H
#define TIECHECK_TESTS_SUPPORT_FILESIZELIMIT_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace lastest {

// Sets the limit for this process and its children; a write past it fails
// instead of killing the process.
inline bool limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Runs `body` in a child process with the limit set and answers its exit
// code (body's answer), 126 when the limit could not be set and 128 +
// signal when the child was killed. The child must not use the test
// framework's assertions: it reports through its answer. Its messages on
// standard error are dropped.
inline int run_with_file_size_limit(rlim_t bytes, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(125);
    _exit(limit_file_size(bytes) ? body() : 126);
  }
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace lastest

#endif
