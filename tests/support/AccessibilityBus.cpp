/*
 * Runs a private dbus-daemon from a generated configuration, connects to it under a fixed
 * connection name and answers org.a11y.Bus there, so a Qt program given addClientEnvironment()
 * puts its accessible tree on that same bus. start() must succeed before any other call. Every
 * query then goes through call(), which blocks with the event loop running and records a missing
 * answer in m_unanswered. application() finds a program's root by process id, find() walks the
 * tree depth first through roleName(), name() and children(), and doAction() and setText() act on
 * what it finds.
 */
#include "AccessibilityBus.h"

#include <sys/prctl.h>

#include <csignal>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

namespace velmora::test {

namespace {

// Watchdogs only: each wait ends at its event, long before these on any machine.
constexpr int kStartLimitMs = 120000;
// A call waits this long for its answer; a program that does not answer
// within it is stuck, and a search through its objects ends there.
constexpr int kCallLimitMs = 30000;
// Depth limit for find(): a walk stops descending below this many levels, so a tree that keeps
// reporting new paths cannot recurse without end.
constexpr int kDeepest = 40;

// AT-SPI interface called for GetRoleName and GetChildren, and whose Name property is read through
// the Properties interface.
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
// Path where an application exports its accessible root; application() pairs it with each
// candidate unique name.
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";

// What at-spi-bus-launcher answers on a desktop: where the accessibility bus
// is. Here it is the session bus itself.
class BusAnswer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

 public:
  explicit BusAnswer(QString address) : m_address(std::move(address)) {}

 public slots:
  // Exported as an org.a11y.Bus method by ExportAllSlots in start(); a client asking where the
  // accessibility bus is gets back the address of the bus it asked on.
  QString GetAddress() const { return m_address; }

 private:
  QString m_address;
};

// A session bus that allows everything and starts no service of its own.
constexpr char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

// Drops the named connection before stopping the daemon; terminate() sends SIGTERM, and kill()
// follows only when the daemon has not exited within kStartLimitMs.
AccessibilityBus::~AccessibilityBus() {
  if (!m_connectionName.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
  // Nothing to stop when start() never launched the daemon or it has already exited.
  if (m_daemon.state() == QProcess::NotRunning) return;
  m_daemon.terminate();
  if (!m_daemon.waitForFinished(kStartLimitMs)) {
    m_daemon.kill();
    m_daemon.waitForFinished(kStartLimitMs);
  }
}

bool AccessibilityBus::start(QString& why) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) {
    why = QStringLiteral("dbus-daemon is not installed (scripts/setup-deps.sh test installs it)");
    return false;
  }
  // The configuration goes into the temporary directory with the socket path put in for %1,
  // HTML-escaped because it lands inside XML; a failed write returns -1, which the check catches.
  QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
  if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly) ||
      config.write(QString::fromLatin1(kConfig)
                       .arg(m_dir.filePath(QStringLiteral("bus")).toHtmlEscaped())
                       .toUtf8()) < 0) {
    why = QStringLiteral("cannot write the bus configuration ") + config.fileName();
    return false;
  }
  config.close();
  // Output and error stay apart: the address is read from output, and error only feeds the failure
  // message.
  m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
  // Ends with the test, even when the test is killed before its destructors run.
  m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // --nofork keeps the daemon as this very child so m_daemon follows its life, and --print-address
  // makes it write its address as one output line once it listens.
  m_daemon.start(daemon,
                 {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
  // Waits for a whole line or for the daemon to die; the result is ignored because an empty
  // address below covers both a timeout and an early exit.
  static_cast<void>(QTest::qWaitFor(
      [&] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; },
      kStartLimitMs));
  // Reading from a daemon that printed nothing gives an empty line, so the empty check reports the
  // daemon's standard error instead.
  m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  if (m_address.isEmpty()) {
    why = QStringLiteral("dbus-daemon named no address: ") +
          QString::fromLocal8Bit(m_daemon.readAllStandardError());
    return false;
  }
  // Fixed name: call() and application() reopen the connection by it, and the destructor
  // disconnects it.
  m_connectionName = QStringLiteral("velmora-test-accessibility");
  QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
  // Kept alive here for as long as it is exported; owning org.a11y.Bus on this bus is what sends
  // Qt clients back to this same bus.
  m_busAnswer = std::make_unique<BusAnswer>(m_address);
  if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.a11y.Bus")) ||
      !bus.registerObject(QStringLiteral("/org/a11y/bus"), m_busAnswer.get(),
                          QDBusConnection::ExportAllSlots)) {
    why = QStringLiteral("cannot answer org.a11y.Bus on %1: %2")
              .arg(m_address, bus.lastError().message());
    return false;
  }
  return true;
}

// Points the client's session bus at this daemon and removes any explicit accessibility address,
// so the client asks org.a11y.Bus on this bus and receives this same address back.
void AccessibilityBus::addClientEnvironment(QProcessEnvironment& env) const {
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
  env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
  // A screen reader would set org.a11y.Status; Qt takes this switch instead.
  env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
}

namespace {

// Error replies and timeouts both fail this test; only a real method return counts.
bool Answered(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

QDBusMessage AccessibilityBus::call(const Object& object, const char* interface, const char* method,
                                    const QVariantList& args) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      object.service, object.path, QString::fromLatin1(interface), QString::fromLatin1(method));
  message.setArguments(args);
  // With the event loop turning, so that this process still answers the bus.
  QDBusMessage reply =
      QDBusConnection(m_connectionName).call(message, QDBus::BlockWithGui, kCallLimitMs);
  // Sets the flag but never clears it; only find() resets it, so it reports any failure since the
  // last search began.
  if (!Answered(reply)) m_unanswered = true;
  return reply;
}

// Looks the program up among all names on this bus by process id, since its connection names are
// not known in advance.
AccessibilityBus::Object AccessibilityBus::application(qint64 pid) {
  QDBusConnection bus(m_connectionName);
  const QStringList names = bus.interface()->registeredServiceNames().value();
  for (const QString& name : names) {
    // Unique names only; a Qt program holds two, its session and accessibility connections.
    if (!name.startsWith(QLatin1Char(':')) || bus.interface()->servicePid(name).value() != pid)
      continue;
    const Object root{name, QString::fromLatin1(kRootPath)};
    // A connection of the right process may not export the root, so the root is taken only when
    // GetRoleName is answered, else the next name is tried; before the program registers, this
    // falls through to an invalid object.
    if (Answered(call(root, kAccessible, "GetRoleName"))) return root;
  }
  return {};
}

// GetChildren answers an array of (service, object path) structures, each turned into an Object
// that may live on another connection than its parent; no answer or an empty reply gives an empty
// list.
QList<AccessibilityBus::Object> AccessibilityBus::children(const Object& object) {
  QList<Object> list;
  const QDBusMessage reply = call(object, kAccessible, "GetChildren");
  if (!Answered(reply) || reply.arguments().isEmpty()) return list;
  const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
  array.beginArray();
  while (!array.atEnd()) {
    QString service;
    QDBusObjectPath path;
    array.beginStructure();
    array >> service >> path;
    array.endStructure();
    list.append({service, path.path()});
  }
  array.endArray();
  return list;
}

// The Name property arrives wrapped in a D-Bus variant and is unwrapped twice; an empty string
// stands both for no answer and for an unnamed object.
QString AccessibilityBus::name(const Object& object) {
  const QDBusMessage reply = call(object, "org.freedesktop.DBus.Properties", "Get",
                                  {QString::fromLatin1(kAccessible), QStringLiteral("Name")});
  return Answered(reply) ? reply.arguments().value(0).value<QDBusVariant>().variant().toString()
                         : QString();
}

QString AccessibilityBus::roleName(const Object& object) {
  const QDBusMessage reply = call(object, kAccessible, "GetRoleName");
  return Answered(reply) ? reply.arguments().value(0).toString() : QString();
}

AccessibilityBus::Object AccessibilityBus::find(
    const Object& from, const QString& role, const std::function<bool(const QString&)>& accepts) {
  QSet<QString> seen;
  // Any call unanswered ends the search: the tree changed under it (a
  // window closed), or the program is stuck. The caller asks again.
  m_unanswered = false;
  // Held in a std::function so the lambda can call itself. Paths already visited are skipped, so a
  // cycle or an object listed under two parents is walked once.
  std::function<Object(const Object&, int)> walk = [&](const Object& at, int depth) -> Object {
    if (m_unanswered || depth > kDeepest || seen.contains(at.path)) return {};
    seen.insert(at.path);
    // Name is fetched only when the role matches, sparing a call per object of another role; the
    // trailing flag check keeps a match whose lookups went unanswered from being returned.
    if (roleName(at) == role && accepts(name(at)) && !m_unanswered) return at;
    for (const Object& child : children(at))
      if (const Object found = walk(child, depth + 1); found.valid()) return found;
    return {};
  };
  return walk(from, 0);
}

bool AccessibilityBus::doAction(const Object& object, const QString& action, QString& why) {
  const QDBusMessage actions = call(object, "org.a11y.atspi.Action", "GetActions");
  if (!Answered(actions) || actions.arguments().isEmpty()) {
    why = QStringLiteral("no actions: ") + actions.errorMessage();
    return false;
  }
  // a(sss): name, description, key binding.
  const QDBusArgument array = actions.arguments().constFirst().value<QDBusArgument>();
  QStringList names;
  array.beginArray();
  while (!array.atEnd()) {
    QString actionName, description, keys;
    array.beginStructure();
    array >> actionName >> description >> keys;
    array.endStructure();
    names << actionName;
  }
  array.endArray();
  // Actions are addressed by position, so the name is mapped to its index in GetActions order;
  // with actions Press and SetFocus, asking for SetFocus sends index 1 as an int.
  const qsizetype index = names.indexOf(action);
  if (index < 0) {
    why = QStringLiteral("no action %1 among %2").arg(action, names.join(QStringLiteral(", ")));
    return false;
  }
  const QDBusMessage done =
      call(object, "org.a11y.atspi.Action", "DoAction", {static_cast<int>(index)});
  // DoAction answers a boolean, so an answered false still counts as refused, with an empty error
  // message.
  if (!Answered(done) || !done.arguments().value(0).toBool()) {
    why = QStringLiteral("%1 was refused: %2").arg(action, done.errorMessage());
    return false;
  }
  return true;
}

bool AccessibilityBus::setText(const Object& object, const QString& text, QString& why) {
  // SetTextContents replaces the whole content and answers a boolean; an answered false gives the
  // reason with an empty error message.
  const QDBusMessage done = call(object, "org.a11y.atspi.EditableText", "SetTextContents", {text});
  if (!Answered(done) || !done.arguments().value(0).toBool()) {
    why = QStringLiteral("the text was refused: ") + done.errorMessage();
    return false;
  }
  return true;
}

}  // namespace velmora::test

#include "AccessibilityBus.moc"
