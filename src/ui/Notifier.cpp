#include "Notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "conversion/ConversionNotice.h"

namespace velmora {

namespace {

QDBusMessage NotificationsCall(const QString& method) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), method);
  // Only a service already running shows anything; none is started for us.
  call.setAutoStartService(false);
  return call;
}

// The freedesktop notification service on the session bus. It is asked
// first whether it reads markup in bodies, since a file name may hold "&"
// or "<"; nothing waits for its answers.
class DBusNotifier : public Notifier {
 public:
  void notify(const QString& summary, const QString& body) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* asked = new QDBusPendingCallWatcher(
        bus.asyncCall(NotificationsCall(QStringLiteral("GetCapabilities"))),
        QCoreApplication::instance());
    QObject::connect(
        asked, &QDBusPendingCallWatcher::finished, asked,
        [bus, summary, body](QDBusPendingCallWatcher* answer) mutable {
          answer->deleteLater();
          const QDBusPendingReply<QStringList> capabilities = *answer;
          // No service, or a broken one: nothing to show on.
          if (capabilities.isError()) return;
          const bool markup = capabilities.value().contains(QStringLiteral("body-markup"));
          const QString shown = QString::fromStdString(NoticeBodyFor(body.toStdString(), markup));
          QDBusMessage call = NotificationsCall(QStringLiteral("Notify"));
          call << QStringLiteral("Velmora") << 0u << QStringLiteral("velmora") << summary << shown
               << QStringList() << QVariantMap() << -1;
          bus.send(call);
        });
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
