// An output file that appears under its name only when it is complete.
#ifndef TIECHECK_LAS_STAGEDFILE_H
#define TIECHECK_LAS_STAGEDFILE_H

#include <cstdio>
#include <string>

// Writes a file under a temporary name in the folder of its target and moves
// it onto the target (one rename, which replaces an existing file at once)
// only when every write reached it. Until then an existing target stays as
// it was, and a file given up is removed, so that no output cut short can
// be taken for a finished one.
//
// A target that exists and is no regular file (a device such as /dev/null,
// a named pipe) cannot be replaced: it is written directly, and what went
// into it stays.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Gives up what was not committed.
  ~StagedFile();

  // Creates the file that will become `target`, opened with the fopen mode
  // ("w" or "wb"): a new file "<target>.tmp<process id>" beside the target
  // (beside the file a symbolic link names, so that the link stays), with
  // the permissions of an existing target; or the target itself, as said
  // above. An existing target that may not be written is refused as fopen
  // would refuse it. Null, with errno set and nothing created, when it
  // cannot be created. Gives up a file opened before.
  FILE* open(const char* target, const char* mode);

  // Flushes and closes the file; false when any write to it failed (its
  // error indicator was set) or the close did. Prints nothing.
  [[nodiscard]] bool close();

  // Moves the closed file onto the target; true at once when it was written
  // directly. False after "ERROR: cannot rename '%s' to '%s'\n"; the
  // temporary file is removed then.
  [[nodiscard]] bool commit();

  // Closes the file without checking it and removes the temporary file; the
  // target is left as it was.
  void discard();

  FILE* get_file() const { return file; }
  // Whether the file is written under a temporary name.
  bool is_staged() const { return !temporary_name.empty(); }
  const std::string& get_temporary_name() const { return temporary_name; }

 private:
  FILE* file = nullptr;
  std::string target_name;     // where the file goes when committed
  std::string temporary_name;  // empty when written directly
};

#endif
