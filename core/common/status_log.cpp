#include "common/status_log.h"

namespace tiltdesk {

// The log's view follows its last line: front ends keep a read-only log box scrolled to its end
// whenever its text changes.
void StatusLog::AppendStatusLine() {
  if (!text_.empty()) text_ += "\r\n";
  text_ += m_.StatusMessage;
}

void StatusLog::FinishStatusLine(const std::string& suffix) {
  const std::string& msg = m_.StatusMessage;
  if (msg.size() >= 4 && msg.compare(msg.size() - 4, 4, "....") == 0 && text_.size() >= 4) {
    text_ = text_.substr(0, text_.size() - 4) + suffix;
  } else {
    text_ += suffix;
  }
}

}  // namespace tiltdesk
