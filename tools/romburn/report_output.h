// Where romburn's report lines go: a stream of the operating system, written without any
// buffering or line-end translation in between, so every line leaves whole and in one piece.
#pragma once

#include <string>

namespace romburn {

// The program's standard output.
int StandardOutput();

// Writes all of bytes to the stream, in one system call where the system allows. Errors are
// ignored: a reader that went away must not change how the run ends.
void WriteWhole(int stream, const std::string& bytes);

}  // namespace romburn
