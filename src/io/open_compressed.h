// Opens an input file for reading, through an external decompressor when
// its name says it is compressed.
#ifndef TIECHECK_IO_OPEN_COMPRESSED_H
#define TIECHECK_IO_OPEN_COMPRESSED_H

#include <cstdio>

// By the end of the name: ".gz" is read through "gzip -d" (the file as its
// standard input), ".zip" through "unzip -p NAME", ".7z" through
// "7z e -so NAME" and ".rar" through "unrar p -ierr NAME". The program is
// started directly (no shell, so no name can smuggle in a command), runs
// alongside the reader and writes into a pipe; the returned stream reads
// that pipe and *piped is set. Close such a stream with close_compressed(),
// which also waits for the program.
//
// Any other name is opened with fopen(name, mode) and *piped is cleared.
// Only read modes are supported for the decompressing cases (other modes
// give null). When the program cannot be started (not installed, say)
// "ERROR: cannot run '%s' to decompress '%s'\n" is printed and null
// returned; an unreadable compressed file gives null as fopen would. A
// program that fails after it started gives a stream that simply ends
// early; close_compressed() then answers false.
[[nodiscard]] FILE* open_compressed(const char* file_name, const char* mode, bool* piped);

// Closes a stream of open_compressed(). For a piped stream, the rest of the
// program's output is read and dropped first (so that it can finish), then
// the program is waited for. False when the program did not end with exit
// code 0 (a damaged archive, for example) or the close failed.
bool close_compressed(FILE* file, bool piped);

#endif
