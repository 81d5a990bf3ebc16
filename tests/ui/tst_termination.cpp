// Termination signals in every state of the window: what runs is cancelled as
// Cancel would, then the message loop ends with status 0; a later run in the
// same window is not cancelled by them.

#include <QtTest>

#include <csignal>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/Application.h"
#include "app/StartUp.h"
#include "app/TerminationSignals.h"
#include "support/FileChecks.h"
#include "support/MainFixture.h"
#include "support/WidgetChecks.h"
#include "ui/FormSupport.h"
#include "ui/ImageView.h"
#include "ui/QtDialogs.h"
#include "ui/TrackSlider.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Each value names a window state in which a signal is delivered; ErrorBoxAfterRender is a render
// whose script fails, so its error box is still open when the signal arrives.
enum class State { Idle, Loading, Rendering, Converting, MessageBox, ErrorBoxAfterRender };

}  // namespace

class tst_Termination : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup() { VerifyNoWindowLeft(); }
  void signalCancelsWhatRunsAndEndsTheLoop_data();
  void signalCancelsWhatRunsAndEndsTheLoop();
};

void tst_Termination::initTestCase() {
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
}

// Builds every pairing of the three signals with the six states: 3 × 6 = 18 rows, each named like
// "SIGTERM, idle".
void tst_Termination::signalCancelsWhatRunsAndEndsTheLoop_data() {
  QTest::addColumn<int>("signal");
  QTest::addColumn<int>("state");
  const std::pair<const char*, State> states[] = {
      {"idle", State::Idle},
      {"loading", State::Loading},
      {"rendering", State::Rendering},
      {"converting", State::Converting},
      {"message box", State::MessageBox},
      {"error box of a render", State::ErrorBoxAfterRender},
  };
  const std::pair<const char*, int> signals_[] = {
      {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& [signalName, signal] : signals_)
    for (const auto& [stateName, state] : states)
      QTest::addRow("%s, %s", signalName, stateName) << signal << int(state);
}

void tst_Termination::signalCancelsWhatRunsAndEndsTheLoop() {
  QFETCH(int, signal);
  QFETCH(int, state);
  const State at = State(state);
  MainFixture f;
  f.main().show();  // as in the program: closing a dialog does not end the loop
  QtDialogs real;
  // Message boxes are real modal boxes with loops of their own.
  f.dialogs.onMessage = [&](const FakeDialogs::Message& m) {
    real.message(m.owner.data(), m.text, m.caption, m.icon);
  };
  // The callback given here is what the raised signal is expected to run; the object stays alive
  // until the test returns.
  const TerminationSignals termination([&] { EndOnTerminationSignal(f.main()); });
  const QString source = f.makeFile("clip.mp4");
  // The target already holds content, so line checks below can prove a cancelled conversion left
  // the user's file untouched.
  const QString target = f.makeFile("out.mp4", "the user's old file");
  // Only states that work on a loaded clip load one first, through the fake client.
  if (at == State::Rendering || at == State::Converting || at == State::ErrorBoxAfterRender)
    f.loadWithFake(source);
  // Messages and runs from that load are cleared so the counts at the end see only what this state
  // produced.
  f.dialogs.messages.clear();
  f.client.clearRuns();
  // The failing script prints an error and exits 1 to raise an error box; every other state uses a
  // script that hangs, so the child keeps running until it is cancelled.
  f.client.setScript(at == State::ErrorBoxAfterRender ? "print Invalid argument\\n\nexit 1\n"
                                                      : "hang\n");

  // The state is entered from the loop, as a click would enter it.
  QTimer::singleShot(0, &f.main(), [&] {
    switch (at) {
      case State::Idle:
        break;
      case State::Loading:
        f.main().loadvideofile(source);
        break;
      case State::Rendering:
      case State::ErrorBoxAfterRender:
        // The key press on the slider is what starts the render in these two states.
        QTest::keyClick(f.control<TrackSlider>("ch_brightness"), Qt::Key_Right);
        break;
      case State::Converting:
        // Both answers are queued before the click so the dialogs the conversion opens find them
        // ready.
        f.dialogs.saveAnswers.enqueue(target);
        f.dialogs.confirmAnswers.enqueue(true);
        f.control<QPushButton>("btn_clear")->click();
        break;
      case State::MessageBox:
        f.control<QPushButton>("btn_clear")->click();  // "Please load file at first!"
        break;
    }
  });
  // Guards against a second raise if another timeout was already queued when the timer stopped.
  bool sent = false;
  QTimer poll;
  connect(&poll, &QTimer::timeout, [&] {
    bool reached = false;
    switch (at) {
      case State::Idle:
        reached = true;
        break;
      case State::Loading:
      case State::Rendering:
        // A live child process shows the load or render has actually started.
        reached = !ChildProcesses().empty();
        break;
      case State::Converting:
        // Conversion counts as reached once the progress label reads "Process…" or the progress
        // window is shown with a child running.
        reached = f.progress().Label1->text().startsWith(QStringLiteral("Process")) ||
                  (f.progress().isVisible() && !ChildProcesses().empty());
        break;
      case State::MessageBox:
      case State::ErrorBoxAfterRender:
        reached = QApplication::activeModalWidget() != nullptr;
        break;
    }
    if (!reached || sent) return;
    sent = true;
    poll.stop();
    // The signal is raised in this process while the loop and any modal loop it opened are
    // running.
    raise(signal);
  });
  poll.start(5);
  // Returns only once the signal has ended the main loop; a hang here means the signal did not end
  // it.
  const int status = QCoreApplication::exec();
  QVERIFY(sent);
  QCOMPARE(status, 0);
  QVERIFY(ChildProcesses().empty());
  QVERIFY(!f.progress().isVisible());
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  // Only the box the state opened; the cancelled work says nothing.
  const qsizetype boxes = (at == State::MessageBox || at == State::ErrorBoxAfterRender) ? 1 : 0;
  QCOMPARE(f.dialogs.messages.size(), boxes);
  // The old contents must survive: a cancelled conversion neither wrote to nor replaced the
  // target.
  QCOMPARE(ReadAll(target), QByteArray("the user's old file"));
  // No temporary or partial files may remain beside the two the test made.
  QCOMPARE(Others(f.files.path(), {"clip.mp4", "out.mp4"}), QStringList());

  // The same window loads and renders afterwards: nothing stays cancelled.
  f.dialogs.onMessage = nullptr;
  f.dialogs.messages.clear();
  f.client.clearRuns();
  const QImage before = f.control<ImageView>("ImageEnView1")->image();
  f.loadWithFake(source, "00:02:00.00");
  QVERIFY2(f.dialogs.messages.isEmpty(),
           qPrintable(f.dialogs.messages.isEmpty() ? QString() : f.dialogs.messages[0].text));
  // Exactly two client runs must follow the load.
  QCOMPARE(f.client.runs().size(), 2);
  const QImage after = f.control<ImageView>("ImageEnView1")->image();
  QVERIFY(!after.isNull());
  // A different cache key shows a new image was put in the view.
  QVERIFY(after.cacheKey() != before.cacheKey());
}

int main(int argc, char** argv) {
  // The application and its resources exist before qExec, since the test runs that application's
  // loop itself.
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_Termination test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_termination.moc"
