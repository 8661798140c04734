#include "common/status_log.h"

namespace tiltdesk {

// The log's view follows its last line: front ends keep a read-only log box scrolled to its end
// whenever its text changes.
void StatusLog::AppendStatusLine() {
  ClearProgress();
  if (!text_.empty()) text_ += "\r\n";
  text_ += m_.StatusMessage;
}

void StatusLog::FinishStatusLine(const std::string& suffix) {
  ClearProgress();
  const std::string& msg = m_.StatusMessage;
  if (msg.size() >= 4 && msg.compare(msg.size() - 4, 4, "....") == 0 && text_.size() >= 4) {
    text_ = text_.substr(0, text_.size() - 4) + suffix;
  } else {
    text_ += suffix;
  }
}

void StatusLog::ShowProgress(const std::string& note) {
  ClearProgress();
  if (note.empty()) return;
  progress_ = " " + note;
  text_ += progress_;
}

void StatusLog::ClearProgress() {
  // The window owns the text too; a note it no longer ends with is left alone.
  const size_t n = progress_.size();
  if (n > 0 && text_.size() >= n && text_.compare(text_.size() - n, n, progress_) == 0)
    text_.resize(text_.size() - n);
  progress_.clear();
}

}  // namespace tiltdesk
