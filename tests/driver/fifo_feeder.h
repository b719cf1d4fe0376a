// A named pipe fed once, as "cat cp.txt > cp.fifo &" in a shell feeds it,
// for tests of readers that must not open a pipe twice.
#ifndef TIECHECK_TESTS_DRIVER_FIFO_FEEDER_H
#define TIECHECK_TESTS_DRIVER_FIFO_FEEDER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Makes the pipe and writes the text into it once, from a child process:
// the child's open waits for a reader, so the test goes on at once. A reader
// that opens the pipe a second time would wait for ever for a writer; so
// once the text is written, after release_after_seconds the child keeps
// opening and closing the writing side, which hands such a reader an empty
// file: the test fails on what it reads instead of hanging. The child ends
// with the feeder (and on its own alarm, should the test process die).
class FifoFeeder {
 public:
  FifoFeeder(const std::string& path, const std::string& text, unsigned release_after_seconds = 3) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    int status_pipe[2];
    if (pipe(status_pipe) != 0) return;
    child = fork();
    if (child == 0) {
      close(status_pipe[0]);
      alarm(release_after_seconds + 300);
      const int fd = open(path.c_str(), O_WRONLY);
      size_t done = 0;
      while (fd >= 0 && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) _exit(1);
        done += static_cast<size_t>(n);
      }
      if (fd < 0) _exit(1);
      close(fd);
      const char wrote = 'w';
      if (write(status_pipe[1], &wrote, 1) != 1) _exit(1);
      sleep(release_after_seconds);
      for (;;) {
        // Succeeds only while a reader waits in its open.
        const int release = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0) close(release);
        usleep(20000);
      }
    }
    close(status_pipe[1]);
    status = status_pipe[0];
    made = child > 0;
  }
  ~FifoFeeder() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (status >= 0) close(status);
  }
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

  // The pipe exists and its writer runs.
  bool is_made() const { return made; }

  // Whether a reader took the whole text (waits up to wait_ms for the child
  // to finish writing).
  bool was_read(int wait_ms = 2000) {
    if (have_read) return true;
    pollfd p = {status, POLLIN, 0};
    char c = 0;
    have_read = status >= 0 && poll(&p, 1, wait_ms) == 1 && read(status, &c, 1) == 1;
    return have_read;
  }

 private:
  pid_t child = -1;
  int status = -1;
  bool made = false;
  bool have_read = false;
};

#endif
