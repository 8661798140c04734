#include "app/launch_notices.h"

#include "common/message_box.h"

namespace tiltdesk {

LaunchNotices MakeLaunchNotices(MainModule& m, StatusLog& log, WindowView& window) {
  LaunchNotices notices;
  notices.say = [&m, &log, &window](const std::string& line) {
    // Work in progress ("....") stays the last line, so that finishing it still finds it.
    const std::string& text = log.Text();
    const bool working = text.size() >= 4 && text.compare(text.size() - 4, 4, "....") == 0;
    const std::string resume = m.StatusMessage;
    log.Say(line);
    if (working) log.Say(resume);
    // Shown before the work behind the line begins.
    window.DoEvents();
  };
  notices.trouble = [&window](const std::string& text) {
    window.MsgBox(text, kMbOk, kTroubleTitle);
  };
  // Busy is set for the run, so the handlers that must not run now refuse.
  notices.pump = [&window] { window.DoEvents(); };
  return notices;
}

}  // namespace tiltdesk
