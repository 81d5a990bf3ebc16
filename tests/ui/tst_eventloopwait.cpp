// The client runner's idle wait inside Qt's event loop: it sleeps until the
// pipe has output, the client ends, an event is handled or the deadline
// passes, and the runner built on it still reads everything, sees a Cancel
// click and ends a silent client.

#include <QtTest>

#include <QPushButton>

#include <sys/ioctl.h>
#include <unistd.h>

#include <thread>

#include "client/ClientRunner.h"
#include "support/ClientFixture.h"
#include "ui/EventLoopWait.h"

using namespace velmora;
using velmora::test::ChildProcesses;
using velmora::test::ClientFixture;

namespace {

enum class Cause { Output, End, Click, Deadline };

// A fake client started through the real process layer, with its pipe.
struct StartedClient {
  PosixProcessApi& api = PosixProcessApi::instance();
  PipeEnds pipe;
  ChildProcess child;

  bool start() {
    return api.createPipe(pipe) && api.start(VELMORA_FAKE_CLIENT, {}, pipe.write, child);
  }
  ~StartedClient() {
    api.terminate(child);
    api.release(child);
    api.closeFd(pipe.read);
    api.closeFd(pipe.write);
  }
};

bool OutputWaits(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace

class tst_EventLoopWait : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void returnsWhenItsCauseArrives_data();
  void returnsWhenItsCauseArrives();
  void runnerWaitsInTheEventLoop_data();
  void runnerWaitsInTheEventLoop();
};

void tst_EventLoopWait::cleanup() {
  SetDefaultClientWait(nullptr);
  QVERIFY(ChildProcesses().empty());
}

void tst_EventLoopWait::returnsWhenItsCauseArrives_data() {
  QTest::addColumn<int>("cause");
  QTest::newRow("output arrives on the pipe") << int(Cause::Output);
  QTest::newRow("the client ends") << int(Cause::End);
  QTest::newRow("a click is handled") << int(Cause::Click);
  QTest::newRow("the deadline passes") << int(Cause::Deadline);
}

void tst_EventLoopWait::returnsWhenItsCauseArrives() {
  QFETCH(int, cause);
  ClientFixture fixture;
  // The client stays silent and running unless the row is about its end.
  fixture.setScript(cause == int(Cause::End) ? "sleep 50\nexit 0\n" : "hang\n");
  StartedClient client;
  QVERIFY(client.start());
  QVERIFY(client.child.pidfd >= 0);

  WaitFor what{client.pipe.read, client.child.pidfd, -1};
  QPushButton cancel;
  bool clicked = false;
  connect(&cancel, &QPushButton::clicked, [&] { clicked = true; });
  // Wakes a wait that missed its cause, so that the test fails instead of
  // hanging; never reached otherwise.
  bool gaveUp = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, [&] { gaveUp = true; });
  watchdog.start(30000);
  // What the set-up posted (the button's own events) would end the wait at
  // once; the run would just wait again, but here it would hide the cause.
  QCoreApplication::processEvents();

  std::thread writer;
  switch (static_cast<Cause>(cause)) {
    case Cause::Output:
      writer = std::thread([fd = client.pipe.write] {
        usleep(20000);
        [[maybe_unused]] const ssize_t n = write(fd, "x", 1);
      });
      break;
    case Cause::End:
      break;
    case Cause::Click:
      QTimer::singleShot(20, &cancel, &QPushButton::click);
      break;
    case Cause::Deadline:
      what.timeoutMs = 50;
      break;
  }
  QElapsedTimer clock;
  clock.start();
  EventLoopWait(what);
  const qint64 waited = clock.elapsed();
  // Looked at before the writer is joined: after the join the byte waits
  // even when the wait returned at once.
  const bool outputOnReturn = OutputWaits(client.pipe.read);
  if (writer.joinable()) writer.join();

  // It returned for its cause, not before.
  QVERIFY(!gaveUp);
  switch (static_cast<Cause>(cause)) {
    case Cause::Output:
      QVERIFY(outputOnReturn);
      break;
    case Cause::End:
      QVERIFY(client.api.hasEnded(client.child));
      QVERIFY(!OutputWaits(client.pipe.read));
      break;
    case Cause::Click:
      QVERIFY(clicked);
      break;
    case Cause::Deadline:
      QVERIFY2(waited >= what.timeoutMs, qPrintable(QString::number(waited)));
      break;
  }
  if (cause != int(Cause::End)) QVERIFY(!client.api.hasEnded(client.child));
}

void tst_EventLoopWait::runnerWaitsInTheEventLoop_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<int>("limitMs");
  QTest::addColumn<bool>("clickCancel");
  QTest::addColumn<bool>("success");
  QTest::addColumn<QByteArray>("output");
  QTest::newRow("output with pauses, then the end")
      << QByteArray("print one\nsleep 30\nprint two\nsleep 30\nprint three\n") << 0 << false << true
      << QByteArray("onetwothree");
  QTest::newRow("a Cancel click while the client is silent")
      << QByteArray("print started\nhang\n") << 0 << true << false << QByteArray("started");
  QTest::newRow("silent for the limit")
      << QByteArray("print started\nhang\n") << 200 << false << false << QByteArray("started");
}

void tst_EventLoopWait::runnerWaitsInTheEventLoop() {
  QFETCH(QByteArray, script);
  QFETCH(int, limitMs);
  QFETCH(bool, clickCancel);
  QFETCH(bool, success);
  QFETCH(QByteArray, output);
  ClientFixture fixture;
  fixture.setScript(script);
  // As the program sets it: every run on the real process layer waits here.
  int waits = 0;
  SetDefaultClientWait([&waits](const WaitFor& what) {
    ++waits;
    EventLoopWait(what);
  });

  QPushButton cancel;
  bool cancelled = false;
  connect(&cancel, &QPushButton::clicked, [&] { cancelled = true; });
  if (clickCancel) QTimer::singleShot(300, &cancel, &QPushButton::click);
  ClientRun run;
  run.prefix = "09";
  run.timeLimitMs = limitMs;
  run.cancelCheck = [&] { return cancelled; };
  QByteArray seen;
  run.onChunk = [&](const std::string& chunk, const std::string&) {
    seen += QByteArray::fromStdString(chunk);
    return ChunkVerdict::GoOn;
  };
  run.onEnd = [](const ClientExit& exit) { return exit.normalZero(); };
  ClientFailure code;
  QCOMPARE(ClientRunner(run, code), success);
  QCOMPARE(seen, output);
  QCOMPARE(code.text(), limitMs > 0 ? std::string(kNoAnswer) : std::string());
  QCOMPARE(cancelled, clickCancel);
  // Woken by causes only: a wait bound to 10 ms would have counted dozens.
  QVERIFY2(waits <= 8, qPrintable(QString::number(waits)));
  QVERIFY(ChildProcesses().empty());
}

QTEST_MAIN(tst_EventLoopWait)
#include "tst_eventloopwait.moc"
