#include "sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace tiltdesk {

void SleepInhibitor::Hold(bool wanted) {
  if (!wanted) {
    lock_ = QDBusUnixFileDescriptor();  // the last copy closes the descriptor, ending the lock
    tried_ = false;
    return;
  }
  if (tried_) return;
  tried_ = true;
  if (!QDBusUnixFileDescriptor::isSupported()) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("shutdown:sleep") << QStringLiteral("tiltdesk")
       << QStringLiteral("A flash update is running") << QStringLiteral("block");
  // Blocking without an event loop: nothing of the window may run in between.
  QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
  if (reply.isValid()) lock_ = reply.value();
}

}  // namespace tiltdesk
