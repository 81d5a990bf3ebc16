// One conversion as the session owns it, without a window: how it ends (as a
// value the dialog only shows), the one cancel flag that Cancel and a
// termination signal share, the pause and the time left, and the leftover
// file, which goes after the run or at the latest with the job.

#include <QtTest>

#include <stdexcept>

#include "base/NotANumber.h"
#include "session/ConversionJob.h"
#include "session/Session.h"
#include "support/ClientFixture.h"

using namespace velmora;
using velmora::test::ClientFixture;
using velmora::test::PrintCommand;

namespace {

QByteArray Q(const std::string& s) {
  return QByteArray::fromStdString(s);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray ProgressLine(const QByteArray& time, const QByteArray& speed = "N/A") {
  return "frame=   50 fps=0.0 q=-0.0 size=     256kB time=" + time +
         " bitrate=1048.6kbits/s speed=" + speed + "    \r";
}

// A fake client's probe of a three-minute video.
QByteArray Probe(const QString& path) {
  return PrintCommand(velmora::test::ProbeOutput(path, "00:03:00.00", 640, 360)) + "exit 1\n";
}

ConversionRequest Request(const QString& source, const QString& output,
                          const std::string& duration = "00:03:00.00") {
  ConversionRequest request;
  request.info.FileName = source.toStdString();
  request.info.Duration = duration;
  request.output = output.toStdString();
  return request;
}

// What a view saw, in order.
struct Seen {
  QList<int> gauges;
  QStringList estimates;
  bool completed = false;
};

ConversionView Recording(Seen& seen) {
  ConversionView view;
  view.estimate = [&seen](const std::string& text) {
    seen.estimates << QString::fromStdString(text);
  };
  view.progress = [&seen](const ProgressReading& reading) {
    seen.gauges << reading.gauge.value_or(-1);
  };
  view.completed = [&seen] { seen.completed = true; };
  return view;
}

}  // namespace

class tst_ConversionJob : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void endsAsAValue_data();
  void endsAsAValue();
  void errorOfTheRunIsCaughtIntoTheValue();
  void theSessionsOneFlagCancels_data();
  void theSessionsOneFlagCancels();
  void runsOnce();
  void pauseIsLeftOutOfTheTimeLeft();
  void speedAfterAPause_data();
  void speedAfterAPause();
  void leftoverGoesAfterTheRunOrWithTheJob_data();
  void leftoverGoesAfterTheRunOrWithTheJob();

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  QString path(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }
};

void tst_ConversionJob::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

void tst_ConversionJob::cleanup() {
  QVERIFY(velmora::test::ChildProcesses().empty());
  m_dir.reset();
}

void tst_ConversionJob::endsAsAValue_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QString>("errorText");  // after "### SOURCE ### \r"
  QTest::addColumn<QString>("notice");     // the body when no window is active; empty: none

  QTest::newRow("succeeded") << PrintCommand(ProgressLine("00:01:30.00")) + "write x\n"
                             << int(ConversionOutcome::Succeeded) << QString() << "out.mp4";
  QTest::newRow("the client's marker") << QByteArray("print Assertion failed!\\n\nhang\n")
                                       << int(ConversionOutcome::Failed) << "Assertion failed!"
                                       << "out.mp4: Assertion failed!";
  QTest::newRow("no progress line") << QByteArray("print Stream mapping:\\n\nexit 0\n")
                                    << int(ConversionOutcome::Failed) << QString() << "out.mp4";
}

void tst_ConversionJob::endsAsAValue() {
  QFETCH(QByteArray, script);
  QFETCH(int, outcome);
  QFETCH(QString, errorText);
  QFETCH(QString, notice);
  ClientFixture client;
  client.setScript(script);
  const QString source = path("clip.mp4");
  ConversionJob job(Request(source, path("out.mp4")), ClientRun{}, [] { return 0.0; });
  Seen seen;
  const ConversionEnd end = job.run(Recording(seen));
  QCOMPARE(int(end.outcome), outcome);
  QVERIFY(!end.cancelled);
  QVERIFY(!end.error);
  QCOMPARE(end.succeeded(), outcome == int(ConversionOutcome::Succeeded));
  QCOMPARE(seen.completed, end.succeeded());
  QCOMPARE(QString::fromStdString(end.errorText()),
           QStringLiteral("### ") + source + QStringLiteral(" ### \r") + errorText);
  // Nothing goes to the desktop while one of the program's windows is active.
  QVERIFY(!end.notice(true));
  const std::optional<Notice> sent = end.notice(false);
  QVERIFY(sent.has_value());
  QCOMPARE(QString::fromStdString(sent->body), notice);
  // The first estimate names the length alone, before any line was read.
  QCOMPARE(seen.estimates.value(0), QStringLiteral("of 00:03:00.00"));
  QCOMPARE(seen.gauges, end.succeeded() ? QList<int>{50} : QList<int>{});
}

void tst_ConversionJob::errorOfTheRunIsCaughtIntoTheValue() {
  ClientFixture client;
  ConversionJob job(Request(path("clip.mp4"), path("out.mp4"), "00:x:00"), ClientRun{},
                    [] { return 0.0; });
  const ConversionEnd end = job.run({});
  QVERIFY(end.error);
  QVERIFY_THROWS_EXCEPTION(NotANumber, std::rethrow_exception(end.error));
  // The end steps still run for it: it counts as a failure with no text.
  QCOMPARE(end.outcome, ConversionOutcome::Failed);
  QVERIFY(!end.cancelled);
  QCOMPARE(Q(end.errorText()), Q("### " + path("clip.mp4").toStdString() + " ### \r"));
  QVERIFY(client.runs().isEmpty());
  QVERIFY(!job.running());
}

void tst_ConversionJob::theSessionsOneFlagCancels_data() {
  QTest::addColumn<bool>("terminate");  // else Cancel
  QTest::newRow("Cancel") << false;
  QTest::newRow("a termination signal") << true;
}

void tst_ConversionJob::theSessionsOneFlagCancels() {
  QFETCH(bool, terminate);
  const QString source = path("clip.mp4");
  const QString target = path("out.mp4");
  QFile old(target);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("the user's old file");
  old.close();
  ClientFixture client;
  client.setScript("--- run 1\n" + Probe(source) + "--- run 2\n" +
                   PrintCommand(ProgressLine("00:00:30.00")) + "write partial\nhang\n");
  QFile(source).open(QIODevice::WriteOnly);
  Session session;
  QCOMPARE(session.load(source.toStdString()).kind, LoadVerdict::Kind::Loaded);
  session.chooseOutput(target.toStdString());
  session.requestCancel();  // left from before: the opening clears it
  ConversionJob& job = session.openConversion({});
  ConversionView view;
  bool runningSeen = false;
  view.progress = [&](const ProgressReading&) {
    runningSeen = job.running();
    if (terminate)
      session.terminate();
    else
      session.requestCancel();
  };
  const ConversionEnd end = job.run(view);
  QVERIFY(runningSeen);
  QVERIFY(!job.running());
  QCOMPARE(end.outcome, ConversionOutcome::Cancelled);
  QVERIFY(end.cancelled);
  QVERIFY(!end.notice(false));
  QCOMPARE(ReadAll(target), QByteArray("the user's old file"));
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{"clip.mp4", "out.mp4"}));
}

void tst_ConversionJob::runsOnce() {
  ClientFixture client;
  client.setScript(PrintCommand(ProgressLine("00:00:30.00")) + "write x\n");
  ConversionJob job(Request(path("clip.mp4"), path("out.mp4")), ClientRun{}, [] { return 0.0; });
  QVERIFY(!job.begun());
  QVERIFY(job.run({}).succeeded());
  QVERIFY(job.begun());
  QVERIFY_THROWS_EXCEPTION(std::logic_error, job.run({}));
  QCOMPARE(client.runs().size(), 1);
}

void tst_ConversionJob::pauseIsLeftOutOfTheTimeLeft() {
  // Two lines without a speed of the client's own; the job pauses the client
  // for 1000 s between them.
  ClientFixture client;
  const QString go = path("go");
  client.setScript(PrintCommand(ProgressLine("00:00:30.00")) + "drain\nawait " + go.toUtf8() +
                   "\n" + PrintCommand(ProgressLine("00:01:30.00")) + "drain\nwrite x\n");
  double now = 100;
  ConversionJob job(Request(path("clip.mp4"), path("out.mp4")), ClientRun{},
                    [&now] { return now; });
  QVERIFY(!job.pause());  // no client yet
  Seen seen;
  ConversionView view = Recording(seen);
  bool stopped = false;
  view.progress = [&](const ProgressReading&) {
    if (seen.estimates.size() != 1) return;
    now = 110;
    stopped = job.pause() && job.paused() && !job.pause();
    now = 1110;
    stopped = stopped && job.resume() && !job.paused() && !job.resume();
    now = 1120;
    QFile(go).open(QIODevice::WriteOnly);
  };
  QVERIFY(job.run(view).succeeded());
  QVERIFY(stopped);
  QVERIFY(!job.pause());  // the client has ended
  // 90 s of video in 20 s of work, not in 1020 s.
  QCOMPARE(seen.estimates.last(), QStringLiteral("of 00:03:00.00 · 4.5× · 0:20 left"));
}

// One progress line of a scripted run: the clock moves `work` seconds before
// it is read for the line; `pause` seconds of pause follow the line.
struct Step {
  QByteArray time;
  QByteArray speed;
  double work = 0;
  double pause = 0;
};
using Steps = QList<Step>;
Q_DECLARE_METATYPE(Steps)

void tst_ConversionJob::speedAfterAPause_data() {
  QTest::addColumn<Steps>("steps");
  QTest::addColumn<QString>("estimate");  // after the last line, of a 5-minute video

  // 2.1x: 45.6 s of video in 21.7 s. The client reckons its speed= over the
  // wall time since it started, so after a 60 s pause it says 0.60x (5.1),
  // which would give 7:00 left, and stays low for the rest of the run.
  QTest::newRow("no pause: the client's own figure")
      << Steps{{"00:00:45.60", "2.1x", 21.7}, {"00:00:48.50", "2.1x", 1.3}}
      << "of 00:05:00.00 · 2.1× · 2:00 left";
  QTest::newRow("after a pause: reached over the time worked")
      << Steps{{"00:00:45.60", "2.1x", 21.7, 60}, {"00:00:48.50", "0.60x", 1.3}}
      << "of 00:05:00.00 · 2.1× · 2:00 left";
  QTest::newRow("the client's figure stays off for the rest of the run")
      << Steps{{"00:00:45.60", "2.1x", 21.7, 60},
               {"00:00:48.50", "0.60x", 1.3},
               {"00:03:20.00", "1.3x", 72.2}}
      << "of 00:05:00.00 · 2.1× · 0:48 left";
  QTest::newRow("two pauses add up") << Steps{{"00:00:45.60", "2.1x", 21.7, 30},
                                              {"00:00:48.50", "1.0x", 1.3, 30},
                                              {"00:01:00.00", "0.8x", 5.2}}
                                     << "of 00:05:00.00 · 2.1× · 1:53 left";
  QTest::newRow("no figure of the client's: the same reckoning")
      << Steps{{"00:00:45.60", "N/A", 21.7, 60}, {"00:00:48.50", "N/A", 1.3}}
      << "of 00:05:00.00 · 2.1× · 2:00 left";
}

void tst_ConversionJob::speedAfterAPause() {
  QFETCH(Steps, steps);
  QFETCH(QString, estimate);
  QByteArray script;
  for (const Step& step : steps)
    script += PrintCommand(ProgressLine(step.time, step.speed)) + "drain\n";
  ClientFixture client;
  client.setScript(script + "write x\n");
  double now = 0;
  ConversionJob job(Request(path("clip.mp4"), path("out.mp4"), "00:05:00.00"), ClientRun{},
                    [&now] { return now; });
  int line = -1;
  QString last;
  bool paused = true;
  ConversionView view;
  view.progress = [&](const ProgressReading&) { now += steps.value(++line).work; };
  view.estimate = [&](const std::string& text) {
    last = QString::fromStdString(text);
    if (line < 0 || steps.value(line).pause == 0) return;
    paused = paused && job.pause();
    now += steps.value(line).pause;
    paused = paused && job.resume();
  };
  QVERIFY(job.run(view).succeeded());
  QVERIFY(paused);
  QCOMPARE(line, steps.size() - 1);
  QCOMPARE(last, estimate);
}

void tst_ConversionJob::leftoverGoesAfterTheRunOrWithTheJob_data() {
  QTest::addColumn<bool>("stoodBefore");
  QTest::addColumn<bool>("askedAfterTheRun");  // else only the job's end removes it
  QTest::newRow("appeared, removed after the run") << false << true;
  QTest::newRow("appeared, the job goes first") << false << false;
  QTest::newRow("stood there before: not ours") << true << true;
}

void tst_ConversionJob::leftoverGoesAfterTheRunOrWithTheJob() {
  QFETCH(bool, stoodBefore);
  QFETCH(bool, askedAfterTheRun);
  const QString leftover = path("qtrn.trf");
  if (stoodBefore) QFile(leftover).open(QIODevice::WriteOnly);
  ClientFixture client;
  client.setScript("create " + leftover.toUtf8() + "\n" +
                   PrintCommand(ProgressLine("00:00:01.00")) + "write x\n");
  {
    ConversionJob job(Request(path("clip.mp4"), path("out.mp4")), ClientRun{}, [] { return 0.0; });
    QVERIFY(job.run({}).succeeded());
    QVERIFY(QFile::exists(leftover));
    if (askedAfterTheRun) {
      job.removeLeftover();
      QCOMPARE(QFile::exists(leftover), stoodBefore);
      // Once: a file made after the removal is not the run's.
      QFile(leftover).open(QIODevice::WriteOnly);
    }
  }
  QCOMPARE(QFile::exists(leftover), stoodBefore || askedAfterTheRun);
}

QTEST_GUILESS_MAIN(tst_ConversionJob)
#include "tst_conversionjob.moc"
