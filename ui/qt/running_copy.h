// A second copy of the program shows no window of its own; it brings the running copy's window to
// the front instead. The running copy listens on a local socket beside its single-instance lock,
// and a copy that finds the lock held knocks on that socket before it ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

namespace tiltdesk {

// The socket's path: in the user's runtime folder, like the single-instance lock.
QString RunningCopySocketPath();

class RunningCopyListener : public QObject {
  Q_OBJECT

 public:
  // Takes over the socket at path (a stale one of an ended copy goes: this copy holds the lock)
  // and brings the window to the front at every knock.
  RunningCopyListener(const QString& path, QWidget* window);
  bool Listening() const;

 private:
  void BringToFront();

  QLocalServer* server_;
  QPointer<QWidget> window_;
};

// Knocks on the running copy's socket; true when a copy was there to hear it. Waits at most
// timeoutMs for the connection.
bool KnockOnRunningCopy(const QString& path, int timeoutMs);

}  // namespace tiltdesk
