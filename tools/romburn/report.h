// romburn's output. The caller captures it in a file and reads it back in chunks of up to 1024
// bytes, taking the number at offset 68 of a chunk as the count of work still to do. So every
// line is exactly kLineBytes bytes (blank-padded, '\n' last) and goes out in one write: a chunk
// then always begins at a line start. Columns 0..67 hold the text, which always begins with
// "romburn:" (never a blank or digit, so a reader skipping blanks from a line with an empty
// counter column meets no number); columns 68..75 hold the counter right-aligned, or blanks.
#pragma once

#include <string>

namespace romburn {

class Report {
 public:
  static constexpr size_t kLineBytes = 128;
  static constexpr size_t kCounterAt = 68;
  static constexpr size_t kCounterWidth = 8;

  // stream: see report_output.h.
  explicit Report(int stream) : stream_(stream) {}

  // Writes the text, over several lines when it is longer than the text columns; with
  // counter >= 0 each of them carries it.
  void Say(const std::string& text, long counter = -1) const;
  // One line of exactly kLineBytes bytes; text longer than the text columns is cut.
  static std::string FormatLine(const std::string& text, long counter);

 private:
  int stream_;
};

}  // namespace romburn
