/*
 * Lets one copy of the program reach another through a local socket at a per-user path. The
 * running copy listens and answers each connection by raising its window; a later copy connects
 * briefly and then leaves.
 */
#include "running_copy.h"

#include <unistd.h>

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cstdlib>

namespace tiltdesk {

QString RunningCopySocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const QString dir =
      runtime && *runtime ? QString::fromLocal8Bit(runtime) : QStringLiteral("/tmp");
  // There is one socket per user id, so the copies of different users never meet.
  return dir + QStringLiteral("/tiltdesk-") + QString::number(getuid()) + QStringLiteral(".show");
}

RunningCopyListener::RunningCopyListener(const QString& path, QWidget* window)
    : QObject(window), server_(new QLocalServer(this)), window_(window) {
  // Only the same user may connect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Removes a leftover socket file, which would otherwise make listen fail.
  QLocalServer::removeServer(path);
  server_->listen(path);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    // Every pending connection is drained. A knock carries no data; only its arrival counts.
    while (QLocalSocket* knock = server_->nextPendingConnection()) {
      knock->disconnectFromServer();
      knock->deleteLater();
      BringToFront();
    }
  });
}

bool RunningCopyListener::Listening() const {
  return server_->isListening();
}

void RunningCopyListener::BringToFront() {
  if (!window_) return;
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
  // A dialog that waits for an answer comes along in front of it.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
  }
}

bool KnockOnRunningCopy(const QString& path, int timeoutMs) {
  QLocalSocket knock;
  knock.connectToServer(path);
  // False when nothing accepts the connection within the time, for instance when no copy is
  // listening.
  if (!knock.waitForConnected(timeoutMs)) return false;
  knock.disconnectFromServer();
  return true;
}

}  // namespace tiltdesk
