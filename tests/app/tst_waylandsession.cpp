// The program in a Wayland session, as Debian 13's desktop starts it: the
// real program, QT_QPA_PLATFORM=wayland, in a headless weston of the test's
// own. Wayland lets no other client press a button in the program's windows
// or learn where they are (there is no protocol for made-up input, and
// weston's test plugin is not packaged), so the test works the windows the
// way a screen reader does, through the accessibility bus; what is on the
// screen it reads from weston's screenshots.

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <sys/prctl.h>
#include <sys/types.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "support/AccessibilityBus.h"
#include "support/ClientFixture.h"
#include "support/HeadlessWeston.h"
#include "support/MediaClips.h"

using velmora::test::AccessibilityBus;
using velmora::test::HeadlessWeston;

namespace {

// Watchdogs only: every wait ends at its event, long before these.
constexpr int kProgramLimitMs = 120000;
constexpr int kScreenLimitMs = 120000;

// The clip's colour, as a frame of it decodes, and how far a pixel of the
// screen may be from it (the preview is scaled for the view).
constexpr int kColourSlack = 24;
// The least of the clip's colour that makes a shown frame: 100 x 100 pixels.
// The preview view is hundreds of pixels wide; the desktop alone shows none.
constexpr int kShownFrame = 100 * 100;

int PixelsNear(const QImage& picture, QRgb colour) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (std::abs(qRed(line[x]) - qRed(colour)) <= kColourSlack &&
          std::abs(qGreen(line[x]) - qGreen(colour)) <= kColourSlack &&
          std::abs(qBlue(line[x]) - qBlue(colour)) <= kColourSlack)
        ++count;
  }
  return count;
}

QString CommandLineOf(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(f.readAll()).replace(QChar(0), QChar(' '));
}

bool Gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

class tst_WaylandSession : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void previewIsOnScreen();
  void clearStartsTheConversion();
  void terminationSignalEndsTheProgram();

 private:
  QString programLog();
  bool screenShows(QRgb colour, int atLeast, int& seen, QImage& shot, QString& why);

  QTemporaryDir m_files;
  HeadlessWeston m_weston;
  AccessibilityBus m_bus;
  QProcess m_program;
  QByteArray m_log;
  QString m_clip;
  QString m_targetFolder;
  QRgb m_clipColour = 0;
  pid_t m_converter = 0;
};

void tst_WaylandSession::initTestCase() {
  QVERIFY(m_files.isValid());
  QString why;
  QVERIFY2(m_bus.start(why), qPrintable(why));
  QVERIFY2(m_weston.start(why), qPrintable(why));

  // Long enough that its conversion is still running when the test ends it:
  // two seconds of one colour, repeated for an hour without encoding.
  const QString shortClip = m_files.filePath(QStringLiteral("short.mp4"));
  m_clip = m_files.filePath(QStringLiteral("a clip.mp4"));
  QVERIFY(velmora::test::MakeClip(
      shortClip, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=0xD02090:size=320x240:rate=25:duration=2"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}));
  QVERIFY(velmora::test::MakeClip(
      m_clip, {QStringLiteral("-stream_loop"), QStringLiteral("1799"), QStringLiteral("-i"),
               shortClip, QStringLiteral("-c"), QStringLiteral("copy")}));
  const QString frame = m_files.filePath(QStringLiteral("frame.png"));
  QVERIFY(velmora::test::MakeClip(
      frame, {QStringLiteral("-i"), shortClip, QStringLiteral("-frames:v"), QStringLiteral("1")}));
  const QImage decoded(frame);
  QVERIFY(!decoded.isNull());
  m_clipColour = decoded.pixel(decoded.width() / 2, decoded.height() / 2);
  m_targetFolder = m_files.filePath(QStringLiteral("copies"));
  QVERIFY(QDir().mkpath(m_targetFolder));

  // Before the program: the desktop shows none of the clip's colour, so the
  // check below sees the frame and nothing else.
  const QImage desktop = m_weston.screenshot(why);
  QVERIFY2(!desktop.isNull(), qPrintable(why));
  QCOMPARE(PixelsNear(desktop, m_clipColour), 0);
}

void tst_WaylandSession::cleanupTestCase() {
  if (m_program.state() != QProcess::NotRunning) {
    m_program.kill();
    m_program.waitForFinished(kProgramLimitMs);
  }
}

QString tst_WaylandSession::programLog() {
  m_log += m_program.readAll();
  return QString::fromLocal8Bit(m_log);
}

bool tst_WaylandSession::screenShows(QRgb colour, int atLeast, int& seen, QImage& shot,
                                     QString& why) {
  // The frame reaches the screen once the program's next buffer is drawn: a
  // shot is taken until it shows, or the watchdog ends the wait.
  QElapsedTimer watchdog;
  watchdog.start();
  do {
    shot = m_weston.screenshot(why);
    if (shot.isNull()) return false;
    seen = PixelsNear(shot, colour);
    if (seen >= atLeast) return true;
  } while (!watchdog.hasExpired(kScreenLimitMs) && m_program.state() != QProcess::NotRunning);
  why = QStringLiteral("the screen shows %1 pixels of the clip's colour").arg(seen);
  return false;
}

void tst_WaylandSession::previewIsOnScreen() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Nothing of the desktop around, nor of another platform: Wayland or nothing.
  for (const char* name :
       {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
        "XDG_SESSION_TYPE", "SESSION_MANAGER", "VELMORA_BASE_DIR"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
  // Qt 6.4's Wayland text-input context asks the seat for the text direction
  // and crashes where there is none, as in a headless weston (no keyboard,
  // no pointer); the compose context is the one Qt takes without text-input.
  env.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("compose"));
  // Under the sanitizers: at its end the program leaves what the Wayland
  // client library and the GL driver keep for the life of a process, and the
  // driver is unloaded before the leak check runs, so no suppression can
  // name it. Memory errors are still caught; the windows' own leaks are
  // checked by the tests that run them in-process.
  const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
  env.insert(
      QStringLiteral("ASAN_OPTIONS"),
      (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"),
             QStringLiteral("velmora.startup.debug=true;velmora.client.debug=true"));
  for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const QString path = m_files.filePath(QString::fromLatin1(folder).toLower());
    QVERIFY(QDir().mkpath(path));
    env.insert(QString::fromLatin1(folder), path);
  }
  m_weston.addClientEnvironment(env);
  m_bus.addClientEnvironment(env);
  m_program.setProcessEnvironment(env);
  m_program.setProcessChannelMode(QProcess::MergedChannels);
  m_program.setWorkingDirectory(QDir::rootPath());
  // A test killed half-way ends the program as a logout would.
  m_program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  m_program.start(QStringLiteral(VELMORA_PROGRAM), {m_clip});
  QVERIFY2(m_program.waitForStarted(kProgramLimitMs), qPrintable(m_program.errorString()));

  static_cast<void>(QTest::qWaitFor(
      [&] {
        return programLog().contains(QStringLiteral("command line file")) ||
               m_program.state() == QProcess::NotRunning;
      },
      kProgramLimitMs));
  QVERIFY2(programLog().contains(QStringLiteral("command line file loaded: ") + m_clip),
           qPrintable(programLog()));
  // The client probed the clip and rendered its preview, both successfully.
  int clipRuns = 0;
  for (const QString& line : programLog().split(QLatin1Char('\n')))
    if (line.startsWith(QStringLiteral("velmora.client:")) && line.contains(m_clip) &&
        line.contains(QStringLiteral("| success")))
      ++clipRuns;
  QVERIFY2(clipRuns >= 2, qPrintable(programLog()));

  int seen = 0;
  QImage shot;
  QString why;
  const bool shown = screenShows(m_clipColour, kShownFrame, seen, shot, why);
  if (!shot.isNull())
    shot.save(velmora::test::TestOutputDir() + QStringLiteral("/wayland-preview.png"));
  QVERIFY2(shown, qPrintable(why + QStringLiteral("\n") + programLog()));
}

void tst_WaylandSession::clearStartsTheConversion() {
  QVERIFY2(m_program.state() == QProcess::Running, "the program does not run");
  const auto pid = static_cast<pid_t>(m_program.processId());
  AccessibilityBus::Object app;
  static_cast<void>(
      QTest::qWaitFor([&] { return (app = m_bus.application(pid)).valid(); }, kProgramLimitMs));
  QVERIFY2(app.valid(), "the program put no accessible objects on the bus");

  const auto is = [](const QString& wanted) {
    return [wanted](const QString& name) { return name == wanted; };
  };
  const auto startsWith = [](const QString& start) {
    return [start](const QString& name) { return name.startsWith(start); };
  };
  QString why;
  const AccessibilityBus::Object clear =
      m_bus.find(app, QStringLiteral("push button"), is("Clear"));
  QVERIFY2(clear.valid(), "no Clear button");
  QVERIFY2(m_bus.doAction(clear, QStringLiteral("Press"), why), qPrintable(why));

  // The save dialog: the name typed into its field, then Save.
  AccessibilityBus::Object fileName;
  static_cast<void>(QTest::qWaitFor(
      [&] {
        return (fileName = m_bus.find(app, QStringLiteral("text"), startsWith("File name")))
            .valid();
      },
      kProgramLimitMs));
  QVERIFY2(fileName.valid(), qPrintable("no save dialog with a file name field\n" + programLog()));
  const QString target = m_targetFolder + QStringLiteral("/clear copy.mp4");
  QVERIFY2(m_bus.setText(fileName, target, why), qPrintable(why));
  const AccessibilityBus::Object save = m_bus.find(app, QStringLiteral("push button"), is("Save"));
  QVERIFY2(save.valid(), "no Save button in the save dialog");
  QVERIFY2(m_bus.doAction(save, QStringLiteral("Press"), why), qPrintable(why));

  // Started: the client converts into the chosen folder, and the progress
  // window shows the time it has reached.
  AccessibilityBus::Object progress;
  static_cast<void>(QTest::qWaitFor(
      [&] {
        for (const pid_t child : velmora::test::ChildProcessesOf(pid))
          if (CommandLineOf(child).contains(m_targetFolder)) m_converter = child;
        progress = m_bus.find(app, QStringLiteral("label"), startsWith("Process "));
        return (m_converter != 0 && progress.valid()) || m_program.state() == QProcess::NotRunning;
      },
      kProgramLimitMs));
  QVERIFY2(m_converter != 0,
           qPrintable("no client converts into " + m_targetFolder + "\n" + programLog()));
  QVERIFY2(progress.valid(), "the progress window shows no time reached");
  qInfo("converting (client %d): %s", int(m_converter), qPrintable(m_bus.name(progress)));
}

void tst_WaylandSession::terminationSignalEndsTheProgram() {
  QVERIFY2(m_program.state() == QProcess::Running, "the program does not run");
  QCOMPARE(kill(static_cast<pid_t>(m_program.processId()), SIGTERM), 0);
  QVERIFY2(m_program.waitForFinished(kProgramLimitMs), "the program still runs after SIGTERM");
  QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
  QVERIFY2(m_program.exitCode() == 0,
           qPrintable(QStringLiteral("status %1; the program's last words:\n%2")
                          .arg(m_program.exitCode())
                          .arg(programLog().right(3000))));
  if (m_converter != 0) {
    // The conversion was cancelled as Cancel cancels it: its client ended and
    // reaped, and a new file at the chosen name holds what the client wrote,
    // with no part file left beside it.
    QVERIFY2(Gone(m_converter), "the converting client outlived the program");
    QCOMPARE(QDir(m_targetFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("clear copy.mp4")});
  }
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (const QString missing = HeadlessWeston::missing(); !missing.isEmpty()) {
    // ctest counts the status as a skip (SKIP_RETURN_CODE).
    std::cout << "SKIP: no Wayland session can be tried here: " << qPrintable(missing)
              << " not installed (Debian's weston package; scripts/setup-deps.sh test)\n";
    return 77;
  }
  // A function waits for several events, each under its own watchdog; QtTest's
  // own limit (300 s by default) must not end it first, with less to say.
  if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
    qputenv("QTEST_FUNCTION_TIMEOUT", "580000");
  tst_WaylandSession test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_waylandsession.moc"
