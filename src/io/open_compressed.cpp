#include "io/open_compressed.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The decompressors still running, by the stream that reads their output.
std::map<FILE*, pid_t>& running() {
  static std::map<FILE*, pid_t> programs;
  return programs;
}

bool ends_with(const char* name, const char* suffix) {
  const size_t n = std::strlen(name);
  const size_t s = std::strlen(suffix);
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

bool is_read_mode(const char* mode) { return mode != nullptr && mode[0] == 'r' && std::strchr(mode, '+') == nullptr; }

// Starts `args[0]` (searched in PATH) with its standard output into a new
// pipe and, when input_fd >= 0, its standard input from that descriptor.
// The stream on the pipe's reading end, or null after a message.
FILE* spawn_reader(const std::vector<std::string>& args, int input_fd, const char* file_name, const char* mode) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "could not create pipe\n");
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (input_fd >= 0) posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (failed != 0) {
    close(fds[0]);
    std::fprintf(stderr, "ERROR: cannot run '%s' to decompress '%s': %s\n", argv[0], file_name, std::strerror(failed));
    return nullptr;
  }
  FILE* stream = fdopen(fds[0], mode);
  if (stream == nullptr) {
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fprintf(stderr, "could not set pipe output\n");
    return nullptr;
  }
  running()[stream] = pid;
  return stream;
}

}  // namespace

FILE* open_compressed(const char* file_name, const char* mode, bool* piped) {
  *piped = false;
  if (file_name == nullptr || mode == nullptr) return nullptr;
  std::vector<std::string> args;
  const bool gz = ends_with(file_name, ".gz");
  if (gz) {
    args = {"gzip", "-d"};
  } else if (ends_with(file_name, ".zip")) {
    args = {"unzip", "-p", file_name};
  } else if (ends_with(file_name, ".7z")) {
    args = {"7z", "e", "-so", file_name};
  } else if (ends_with(file_name, ".rar")) {
    args = {"unrar", "p", "-ierr", file_name};
  } else {
    return std::fopen(file_name, mode);
  }
  if (!is_read_mode(mode)) return nullptr;
  // The archive must be readable here, so that a missing file reads as one
  // rather than as a decompressor's complaint. The programs that take the
  // name (rather than standard input) look it up themselves; an option-like
  // name is made a path so that none of them takes it for an option.
  const int input_fd = open(file_name, O_RDONLY | O_CLOEXEC);
  if (input_fd < 0) return nullptr;
  if (!gz && file_name[0] == '-') args.back() = std::string("./") + file_name;
  FILE* stream = spawn_reader(args, gz ? input_fd : -1, file_name, mode);
  close(input_fd);
  if (stream != nullptr) *piped = true;
  return stream;
}

bool close_compressed(FILE* file, bool piped) {
  if (file == nullptr) return false;
  if (!piped) return std::fclose(file) == 0;
  char drain[4096];
  while (std::fread(drain, 1, sizeof(drain), file) > 0) {
  }
  auto found = running().find(file);
  const pid_t pid = found != running().end() ? found->second : 0;
  if (found != running().end()) running().erase(found);
  const bool ok = std::fclose(file) == 0;
  if (pid == 0) return ok;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
