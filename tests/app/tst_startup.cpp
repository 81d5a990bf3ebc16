// Start-up: the splash, the client check and what is created after it.

#include <QtTest>

#include <csignal>

#include <stdexcept>

#include "Version.h"
#include "app/Application.h"
#include "app/StartUp.h"
#include "app/p_flash.h"
#include "support/ClientFixture.h"
#include "support/FakeDialogs.h"
#include "support/WidgetChecks.h"
#include "ui/FormSupport.h"
#include "ui/p_about.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"

using namespace velmora;
using namespace velmora::test;
using velmora::test::ClientFixture;
using velmora::test::FakeDialogs;

namespace {

// Reports whether any top-level widget is a Tflash that is visible. Callbacks use it to learn
// whether the splash is on screen at the moment they run.
bool SplashVisible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<Tflash*>(w) != nullptr && w->isVisible()) return true;
  return false;
}

// Throws from inside event delivery when it receives QEvent::User, so the test can see where such
// an error ends up.
class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User)
      throw std::runtime_error("'N/A' is not a valid floating point value");
    return QObject::event(e);
  }
};

}  // namespace

class tst_StartUp : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void failedCheckShowsTheCodeAndCreatesNoWindow_data();
  void failedCheckShowsTheCodeAndCreatesNoWindow();
  void passedCheckCreatesTheWindowsAndClosesTheSplash_data();
  void passedCheckCreatesTheWindowsAndClosesTheSplash();
  void mainWindowIsCreatedWhileTheSplashShows();
  void runEndsWithStatusZeroAfterAFailedCheck();
  void errorsEscapingAHandlerReachTheDefaultReport();
  void terminationSignalsEndTheProgramWithStatusZero_data();
  void terminationSignalsEndTheProgramWithStatusZero();

 private:
  QString m_defaultTitle;
};

// Saves the application's name before any test changes it, and restores it before each test,
// because a passed start-up renames the application "Velmora".
void tst_StartUp::init() {
  if (m_defaultTitle.isEmpty()) m_defaultTitle = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(m_defaultTitle);
}

// Each test must leave no top-level window behind.
void tst_StartUp::cleanup() {
  VerifyNoWindowLeft();
}

// Each row gives the fake client's script (or removes the client), and the whole text of the
// message expected.
void tst_StartUp::failedCheckShowsTheCodeAndCreatesNoWindow_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("removeClient");
  QTest::addColumn<QString>("text");
  QTest::newRow("no client") << QByteArray() << true << "Client program error! 002";
  // A banner in upper case does not pass the check: the match keeps letter case.
  QTest::newRow("other letter case")
      << QByteArray("print FFMPEG VERSION 5\n") << false << "Client program error! ";
  QTest::newRow("prints something else and ends")
      << QByteArray("print usage: client [options]\nexit 1\n") << false << "Client program error! ";
}

void tst_StartUp::failedCheckShowsTheCodeAndCreatesNoWindow() {
  QFETCH(QByteArray, script);
  QFETCH(bool, removeClient);
  QFETCH(QString, text);
  ClientFixture client;
  if (removeClient)
    client.removeClient();
  else
    client.setScript(script);
  FakeDialogs dialogs;
  bool splashDuringMessage = false;
  // Runs while the message is shown and records whether the splash is still visible at that
  // moment.
  dialogs.onMessage = [&](const FakeDialogs::Message&) { splashDuringMessage = SplashVisible(); };

  // A failed check makes StartUp return null, and none of the program's windows exists afterwards.
  QVERIFY(StartUp() == nullptr);

  QCOMPARE(dialogs.messages.size(), 1);
  const FakeDialogs::Message& m = dialogs.messages.first();
  QCOMPARE(m.text, text);
  QCOMPARE(m.caption, m_defaultTitle);  // the executable's name, not "Velmora"
  QVERIFY(m.caption != QStringLiteral("Velmora"));
  QCOMPARE(m.icon, MessageIcon::None);
  QVERIFY(!m.hadOwner);
  QVERIFY(splashDuringMessage);
  QCOMPARE(CountTopLevel<Tmain>(), 0);
  QCOMPARE(CountTopLevel<Tprogress>(), 0);
  QCOMPARE(CountTopLevel<Tabout>(), 0);
}

void tst_StartUp::passedCheckCreatesTheWindowsAndClosesTheSplash_data() {
  QTest::addColumn<QByteArray>("script");
  // The banner may come in one read or be split over two. The second row's client then exits with
  // status 1 and the check still passes.
  QTest::newRow("banner in the first read") << QByteArray("eprint ffmpeg version 5.1.9\nhang\n");
  QTest::newRow("banner split over two reads")
      << QByteArray("print ffmpeg vers\ndrain\nprint ion 5.1\nexit 1\n");
}

void tst_StartUp::passedCheckCreatesTheWindowsAndClosesTheSplash() {
  QFETCH(QByteArray, script);
  ClientFixture client;
  client.setScript(script);
  FakeDialogs dialogs;

  // On success the windows exist but none of them is shown, the application is named "Velmora",
  // and the splash is gone.
  std::unique_ptr<Forms> forms = StartUp();
  QVERIFY(forms != nullptr);
  QVERIFY(dialogs.messages.isEmpty());
  QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Velmora"));
  QCOMPARE(forms->main->windowTitle(), QStringLiteral("Velmora ") + QLatin1String(kVersion));
  QCOMPARE(forms->main->centralWidget()->size(), QSize(1016, 524));
  QVERIFY(!forms->main->isVisible());
  QVERIFY(forms->progress != nullptr && !forms->progress->isVisible());
  QVERIFY(forms->about != nullptr && !forms->about->isVisible());
  QCOMPARE(CountTopLevel<Tflash>(), 0);
  // The client run for the banner has ended by the time StartUp returns, even the one whose script
  // never ends on its own.
  QVERIFY(velmora::test::ChildProcesses().empty());  // the banner's client was ended
}

void tst_StartUp::mainWindowIsCreatedWhileTheSplashShows() {
  ClientFixture client;
  FakeDialogs dialogs;
  // The main window's creation handler runs inside the constructor; the
  // splash is closed only after the windows exist.
  bool splashWhenMainAppeared = false;
  QObject watcher;
  // Watches every event the application delivers; the first one for a Tmain, other than ChildAdded
  // and Polish, records whether the splash was visible then.
  struct Filter : QObject {
    bool* seen;
    explicit Filter(bool* s) : seen(s) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::ChildAdded || e->type() == QEvent::Polish) return false;
      if (qobject_cast<Tmain*>(o) != nullptr && !*seen) *seen = SplashVisible();
      return false;
    }
  } filter(&splashWhenMainAppeared);
  // Installed for the length of StartUp only, and removed before the checks.
  qApp->installEventFilter(&filter);
  std::unique_ptr<Forms> forms = StartUp();
  qApp->removeEventFilter(&filter);
  QVERIFY(forms != nullptr);
  QVERIFY(splashWhenMainAppeared);
}

void tst_StartUp::runEndsWithStatusZeroAfterAFailedCheck() {
  ClientFixture client;
  client.removeClient();
  FakeDialogs dialogs;
  // Even after a failed check, RunVelmora ends with status 0 once it has shown the one message.
  QCOMPARE(RunVelmora(), 0);
  QCOMPARE(dialogs.messages.size(), 1);
}

void tst_StartUp::errorsEscapingAHandlerReachTheDefaultReport() {
  FakeDialogs dialogs;
  // The caption of the error report is the application's name, so the name is set first, to make
  // the caption comparable.
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  Thrower thrower;
  QEvent event(QEvent::User);
  // The exception is caught during delivery and shown as an error message with the exception's
  // text.
  QCoreApplication::sendEvent(&thrower, &event);  // does not escape
  QCOMPARE(dialogs.messages.size(), 1);
  QCOMPARE(dialogs.messages.first().text,
           QStringLiteral("'N/A' is not a valid floating point value"));
  QCOMPARE(dialogs.messages.first().caption, QStringLiteral("Velmora"));
  QCOMPARE(dialogs.messages.first().icon, MessageIcon::Error);

  // Guarded reports an exception thrown by its function in the same way, adding a second message.
  Guarded([] { throw std::runtime_error("from a slot"); });
  QCOMPARE(dialogs.messages.size(), 2);
  QCOMPARE(dialogs.messages.last().text, QStringLiteral("from a slot"));
}

void tst_StartUp::terminationSignalsEndTheProgramWithStatusZero_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
  QTest::newRow("SIGHUP") << int(SIGHUP);
}

// Starts the real program with no words and waits for the "main window shown" line before sending
// the row's signal. Each signal must then end the program normally, with status 0.
void tst_StartUp::terminationSignalsEndTheProgramWithStatusZero() {
  QFETCH(int, signal);
  ClientFixture client;  // the fake prints a banner: the check passes
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QT_LOGGING_RULES", "velmora.startup.debug=true");
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(VELMORA_PROGRAM), {});
  QVERIFY(program.waitForStarted());
  QByteArray log;
  while (!log.contains("main window shown") && program.waitForReadyRead(60000))
    log += program.readAll();
  QVERIFY2(log.contains("main window shown"), log.constData());
  QCOMPARE(kill(static_cast<pid_t>(program.processId()), signal), 0);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
}

// Uses its own main instead of QTEST_MAIN, so that the tests run under the program's Application
// with its resources loaded, as StartUp expects in the program.
int main(int argc, char** argv) {
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_StartUp test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
