// Termination requests (SIGTERM, and Ctrl+C in the terminal the window was started from) reach
// the window program through its event loop, never in the middle of its work: during an update
// they go to the same stop rule as the command line's; otherwise the window closes as on its
// close button.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace tiltdesk {

class TerminationWatch : public QObject {
 public:
  // request is called in the event loop once per signal.
  explicit TerminationWatch(std::function<void()> request);
  ~TerminationWatch() override;

 private:
  std::function<void()> request_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tiltdesk
