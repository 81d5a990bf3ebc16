// The desktop notification as the session bus's notification service gets
// it: a stand-in service on a private bus (a dbus-daemon of the test's own)
// says whether it reads markup in bodies, and the body is escaped for it or
// sent as it is.

#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>

#include "ui/Notifier.h"

using namespace velmora;

namespace {

// A dbus-daemon with a configuration of its own, listening in a temporary
// folder; this process's session bus while it lives. Made before the
// application object, so that nothing reaches another session bus first.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    if (!m_dir.isValid()) return;
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=" +
        QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))) +
        "</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n");
    file.close();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const QByteArray configWord = "--config-file=" + QFile::encodeName(config);
    const pid_t self = getpid();
    m_daemon = fork();
    if (m_daemon == 0) {
      // Gone with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != self) _exit(127);
      dup2(out[1], 1);
      execlp("dbus-daemon", "dbus-daemon", configWord.constData(), "--nofork", "--print-address=1",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The daemon prints its address once it listens; it fails with an empty line.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
    close(out[0]);
    if (!m_address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
  }
  ~PrivateSessionBus() {
    if (m_daemon <= 0) return;
    kill(m_daemon, SIGTERM);
    waitpid(m_daemon, nullptr, 0);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  QByteArray address() const { return m_address; }

 private:
  QTemporaryDir m_dir;
  pid_t m_daemon = -1;
  QByteArray m_address;
};

PrivateSessionBus* g_bus = nullptr;

}  // namespace

// The notification service, as far as the program asks it anything.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Shown {
    QString summary;
    QString body;
  };
  QStringList capabilities;
  QList<Shown> shown;

 public slots:
  QStringList GetCapabilities() { return capabilities; }
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    shown << Shown{summary, body};
    return static_cast<uint>(shown.size());
  }
};

class tst_Notifier : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void bodyAsTheServerReadsIt_data();
  void bodyAsTheServerReadsIt();

 private:
  NotificationService m_service;
};

void tst_Notifier::initTestCase() {
  QVERIFY2(g_bus != nullptr && !g_bus->address().isEmpty(),
           "no dbus-daemon to run a private session bus (scripts/setup-deps.sh test installs it)");
  QDBusConnection server =
      QDBusConnection::connectToBus(QString::fromUtf8(g_bus->address()), QStringLiteral("server"));
  QVERIFY2(server.isConnected(), qPrintable(server.lastError().message()));
  QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                QDBusConnection::ExportAllSlots));
  QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
  // The program's side talks on the session bus: the private one.
  QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void tst_Notifier::cleanupTestCase() {
  QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

void tst_Notifier::bodyAsTheServerReadsIt_data() {
  QTest::addColumn<QStringList>("capabilities");
  QTest::addColumn<QString>("body");
  const QString name = QStringLiteral("Tom & Jerry <b>bold.mp4: No space left on device");
  QTest::newRow("server reads markup")
      << QStringList{"actions", "body", "body-markup", "body-hyperlinks"}
      << "Tom &amp; Jerry &lt;b&gt;bold.mp4: No space left on device";
  QTest::newRow("server shows plain text") << QStringList{"actions", "body"} << name;
  QTest::newRow("server shows no body") << QStringList{} << name;
}

void tst_Notifier::bodyAsTheServerReadsIt() {
  QFETCH(QStringList, capabilities);
  QFETCH(QString, body);
  m_service.capabilities = capabilities;
  m_service.shown.clear();
  const QString summary = QStringLiteral("Velmora: the conversion failed");
  notifier().notify(summary, QStringLiteral("Tom & Jerry <b>bold.mp4: No space left on device"));
  QTRY_VERIFY_WITH_TIMEOUT(!m_service.shown.isEmpty(), 60000);
  QCOMPARE(m_service.shown.size(), 1);
  QCOMPARE(m_service.shown.front().summary, summary);
  QCOMPARE(m_service.shown.front().body, body);
}

int main(int argc, char** argv) {
  PrivateSessionBus bus;
  g_bus = &bus;
  QApplication app(argc, argv);
  tst_Notifier test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_notifier.moc"
