/*
 * Maps romburn's output stream to standard output and writes each buffer whole.
 */
#include <errno.h>
#include <unistd.h>

#include "report_output.h"

namespace romburn {

int StandardOutput() {
  return STDOUT_FILENO;
}

void WriteWhole(int stream, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(stream, bytes.data() + done, bytes.size() - done);
    // Retries when a signal interrupts the write; stops on any other error or on a zero-byte
    // write.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace romburn
