#include "Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace velmora {

namespace {

// The freedesktop notification service on the session bus.
class DBusNotifier : public Notifier {
 public:
  void notify(const QString& summary, const QString& body) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Velmora") << 0u << QStringLiteral("velmora") << summary << body
         << QStringList() << QVariantMap() << -1;
    // Sent without waiting: a missing service answers with an error nobody reads.
    call.setAutoStartService(false);
    bus.send(call);
  }
};

Notifier*& Installed() {
  static Notifier* installed = nullptr;
  return installed;
}

}  // namespace

Notifier& notifier() {
  static DBusNotifier dbus;
  Notifier* n = Installed();
  return n != nullptr ? *n : dbus;
}

void SetNotifier(Notifier* replacement) {
  Installed() = replacement;
}

}  // namespace velmora
