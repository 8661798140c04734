// Keeps the system from shutting down or going to sleep while an update runs: a logind
// "shutdown:sleep" inhibitor lock, held as long as the lock's file descriptor stays open. Where
// there is no system bus or no logind, holding it does nothing.
#pragma once

#include <QDBusUnixFileDescriptor>

namespace tiltdesk {

class SleepInhibitor {
 public:
  // Takes the lock when wanted and not yet tried; lets it go when no longer wanted. One attempt
  // per busy spell: a refused request is not repeated on every call.
  void Hold(bool wanted);
  bool Holding() const { return lock_.isValid(); }

 private:
  QDBusUnixFileDescriptor lock_;
  bool tried_ = false;
};

}  // namespace tiltdesk
