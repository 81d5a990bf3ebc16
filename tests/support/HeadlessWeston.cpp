/*
 * Runs a private headless weston for tests that take screenshots. start prepares a 0700 runtime
 * folder, drops the surrounding session's display variables, launches weston with backend flags
 * read from its own help text, and waits for its socket. Clients reach it through
 * addClientEnvironment, and screenshot runs weston-screenshooter against the same socket. The
 * temporary folder holds the runtime folder, both logs and the shot folders; the destructor stops
 * weston before that folder is removed.
 */
#include "HeadlessWeston.h"

#include <sys/prctl.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

namespace velmora::test {

namespace {

// This is the socket's name inside the runtime folder, used by start, its socket check and
// addClientEnvironment.
constexpr char kSocket[] = "velmora-test";
// Watchdogs only: each wait ends at its event, long before these on any machine.
constexpr int kStartLimitMs = 120000;
constexpr int kShotLimitMs = 120000;

QString ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// The words weston's own help names: the headless backend and the pixman
// renderer are spelt differently by weston 10 (Debian 12) and 14 (Debian 13).
QStringList BackendWords(const QString& weston) {
  QProcess help;
  help.setProcessChannelMode(QProcess::MergedChannels);
  help.start(weston, {QStringLiteral("--help")});
  // The result is not checked: a help run that fails yields text without those words, and the
  // fallback spellings are used.
  help.waitForFinished(kStartLimitMs);
  const QString text = QString::fromLocal8Bit(help.readAll());
  return {text.contains(QStringLiteral("headless-backend.so"))
              ? QStringLiteral("--backend=headless-backend.so")
              : QStringLiteral("--backend=headless"),
          text.contains(QStringLiteral("--renderer")) ? QStringLiteral("--renderer=pixman")
                                                      : QStringLiteral("--use-pixman")};
}

}  // namespace

HeadlessWeston::~HeadlessWeston() {
  // There is nothing to stop when start was never called or weston has already ended.
  if (m_weston.state() == QProcess::NotRunning) return;
  m_weston.terminate();
  // SIGTERM is sent first; SIGKILL only when weston has not ended within the limit.
  if (!m_weston.waitForFinished(kStartLimitMs)) {
    m_weston.kill();
    m_weston.waitForFinished(kStartLimitMs);
  }
}

QString HeadlessWeston::missing() {
  QStringList lacking;
  for (const char* tool : {"weston", "weston-screenshooter"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      lacking << QString::fromLatin1(tool);
  // For example, both tools missing gives "weston and weston-screenshooter", and none missing
  // gives "".
  return lacking.join(QStringLiteral(" and "));
}

bool HeadlessWeston::start(QString& why) {
  if (!m_dir.isValid()) {
    why = QStringLiteral("no temporary folder for weston");
    return false;
  }
  // Wayland clients and the compositor refuse a runtime folder others may enter.
  const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
  if (!QDir().mkpath(runtime) ||
      !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    why = QStringLiteral("cannot make the runtime folder ") + runtime;
    return false;
  }
  const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These are removed so that nothing of the surrounding session's display reaches weston.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  m_weston.setProcessEnvironment(env);
  // Ends with the test, even when the test is killed before its destructors run.
  m_weston.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  m_weston.setWorkingDirectory(m_dir.path());
  m_weston.setProcessChannelMode(QProcess::MergedChannels);
  // Stdout and stderr go to weston.out and the --log output to weston.log; log() joins both.
  m_weston.setStandardOutputFile(m_dir.filePath(QStringLiteral("weston.out")));
  m_weston.start(weston,
                 BackendWords(weston) +
                     QStringList{
                         QStringLiteral("--socket=") + QString::fromLatin1(kSocket),
                         QStringLiteral("--no-config"),
                         QStringLiteral("--debug"),
                         QStringLiteral("--idle-time=0"),
                         QStringLiteral("--width=1280"),
                         QStringLiteral("--height=800"),
                         QStringLiteral("--log=") + m_dir.filePath(QStringLiteral("weston.log")),
                     });
  const QString socket = runtime + QLatin1Char('/') + QString::fromLatin1(kSocket);
  // This waits until the socket exists or weston has ended. The result is ignored because both
  // conditions are checked again just below.
  static_cast<void>(QTest::qWaitFor(
      [&] { return QFileInfo::exists(socket) || m_weston.state() == QProcess::NotRunning; },
      kStartLimitMs));
  // Either condition fails the start, so a socket file left by a weston that has since ended still
  // counts as failure.
  if (m_weston.state() == QProcess::NotRunning || !QFileInfo::exists(socket)) {
    why = QStringLiteral("weston did not come up (%1):\n%2")
              .arg(m_weston.state() == QProcess::NotRunning
                       ? QStringLiteral("ended with status %1").arg(m_weston.exitCode())
                       : QStringLiteral("no socket %1").arg(socket),
                   log());
    return false;
  }
  return true;
}

// This matches start: no X display, no inherited socket descriptor, and the socket name resolved
// within the same runtime folder.
void HeadlessWeston::addClientEnvironment(QProcessEnvironment& env) const {
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_SOCKET"));
  env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(kSocket));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
}

QImage HeadlessWeston::screenshot(QString& why) {
  // The client names its file after the time, to the second: a folder per shot.
  const QString folder = m_dir.filePath(QStringLiteral("shot-%1").arg(++m_shots));
  QDir().mkpath(folder);
  QProcess shooter;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  addClientEnvironment(env);
  shooter.setProcessEnvironment(env);
  shooter.setWorkingDirectory(folder);
  shooter.setProcessChannelMode(QProcess::MergedChannels);
  shooter.start(QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")), {});
  // A timeout, a crash or a nonzero status all count as failure; kill and the wait simply return
  // when the process has already ended.
  if (!shooter.waitForFinished(kShotLimitMs) || shooter.exitStatus() != QProcess::NormalExit ||
      shooter.exitCode() != 0) {
    shooter.kill();
    shooter.waitForFinished();
    why =
        QStringLiteral("weston-screenshooter failed: ") + QString::fromLocal8Bit(shooter.readAll());
    return {};
  }
  const QStringList pictures = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
  QImage shot;
  // Exactly one picture is expected; none or several leave shot null, and the reason gives the
  // count.
  if (pictures.size() == 1) shot.load(folder + QLatin1Char('/') + pictures.first());
  // The folder is removed whether or not a picture loaded, since the image is already in memory.
  QDir(folder).removeRecursively();
  if (shot.isNull())
    why = QStringLiteral("weston-screenshooter left no picture (%1 files)").arg(pictures.size());
  return shot;
}

QString HeadlessWeston::log() const {
  return ReadFile(m_dir.filePath(QStringLiteral("weston.log"))) +
         ReadFile(m_dir.filePath(QStringLiteral("weston.out")));
}

}  // namespace velmora::test
