// What the progress dialog says beside the time reached: the total, the
// speed and the time left, from a progress line and the wall time elapsed.

#include <QtTest>

#include <limits>
#include <optional>

#include "conversion/PausedTime.h"
#include "conversion/ProgressChunk.h"
#include "conversion/ProgressEstimate.h"
#include "support/CommaLocale.h"

using namespace velmora;

// Checks the figures the progress text is built from: ReadSpeed on raw progress chunks,
// ProgressEstimateText on reached time, total, reported speed and elapsed wall time, ReadProgress
// on a chunk holding two records, and PausedTime on scripted pause and resume steps. The estimate
// rows are worked numbers, each pinning one choice such as which speed wins, how time left is
// rounded and when parts are dropped. A comma locale is active during each speed reading and each
// text build.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Used only as the total or elapsed time in the estimate rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

class tst_ProgressEstimate : public QObject {
  Q_OBJECT

 private slots:
  void readSpeed_data();
  void readSpeed();
  void estimateText_data();
  void estimateText();
  void progressLineCarriesItsFigures();
  void pausedTimeAddsUpThePauses_data();
  void pausedTimeAddsUpThePauses();
};

void tst_ProgressEstimate::readSpeed_data() {
  QTest::addColumn<QByteArray>("chunk");
  QTest::addColumn<std::optional<double>>("speed");
  QTest::newRow("as ffmpeg prints it")
      << QByteArray("size=  256kB time=00:00:02.00 bitrate=1048.6kbits/s speed=2.71x    \r")
      << std::optional<double>(2.71);
  QTest::newRow("padded with spaces") << QByteArray("speed=   0.5x") << std::optional<double>(0.5);
  QTest::newRow("not available yet") << QByteArray("speed=N/A") << std::optional<double>();
  QTest::newRow("no field") << QByteArray("size=1kB time=00:00:01.00 bitrate=1k")
                            << std::optional<double>();
  // This row and the next three are rejected: no trailing x, a number cut off mid-read, a negative
  // value, and "inf", which a plain number parse would accept.
  QTest::newRow("number without its x") << QByteArray("speed=2.7") << std::optional<double>();
  QTest::newRow("cut off by the read") << QByteArray("speed=2.") << std::optional<double>();
  QTest::newRow("negative") << QByteArray("speed=-1x") << std::optional<double>();
  QTest::newRow("not finite") << QByteArray("speed=infx") << std::optional<double>();
  QTest::newRow("first field counts")
      << QByteArray("speed=3x speed=9x") << std::optional<double>(3);
}

void tst_ProgressEstimate::readSpeed() {
  QFETCH(QByteArray, chunk);
  QFETCH(std::optional<double>, speed);
  test::CommaLocale comma;  // a comma as the decimal mark must not change the reading
  QCOMPARE(ReadSpeed(chunk.toStdString()), speed);
}

void tst_ProgressEstimate::estimateText_data() {
  QTest::addColumn<double>("reached");
  QTest::addColumn<double>("total");
  QTest::addColumn<std::optional<double>>("speed");
  QTest::addColumn<double>("elapsed");
  QTest::addColumn<QString>("text");
  const std::optional<double> none;
  QTest::newRow("before the first line: only the total")
      << 0.0 << 83.45 << none << 0.0 << QStringLiteral("of 00:01:23.45");
  // Time left is 83.45 / 2.7 = 30.9 s, shown rounded up as 0:31.
  QTest::newRow("reported speed") << 0.0 << 83.45 << std::optional<double>(2.7) << 0.0
                                  << QStringLiteral("of 00:01:23.45 · 2.7× · 0:31 left");
  // The reported 5.0 gives (180 - 30) / 5 = 30 s; wall time alone would give 30 / 100 = 0.3×.
  QTest::newRow("reported speed wins over wall time")
      << 30.0 << 180.0 << std::optional<double>(5.0) << 100.0
      << QStringLiteral("of 00:03:00.00 · 5.0× · 0:30 left");
  // Speed is reached over elapsed, 30 / 10 = 3.0, and time left is 150 / 3 = 50 s.
  QTest::newRow("no reported speed: from wall time")
      << 30.0 << 180.0 << none << 10.0 << QStringLiteral("of 00:03:00.00 · 3.0× · 0:50 left");
  // 30 / 120 = 0.25×, shown with two decimals, and 150 / 0.25 = 600 s, shown as 10:00.
  QTest::newRow("slower than real time")
      << 30.0 << 180.0 << none << 120.0 << QStringLiteral("of 00:03:00.00 · 0.25× · 10:00 left");
  // 0.1 s left at 1.0× rounds up to a whole second.
  QTest::newRow("time left rounds up, never 0:00 while going")
      << 179.9 << 180.0 << std::optional<double>(1.0) << 0.0
      << QStringLiteral("of 00:03:00.00 · 1.0× · 0:01 left");
  // 7445 s is 2 h 4 min 5 s, so time left gains an hours field.
  QTest::newRow("hours left") << 0.0 << 7445.0 << std::optional<double>(1.0) << 0.0
                              << QStringLiteral("of 02:04:05.00 · 1.0× · 2:04:05 left");
  QTest::newRow("past the total") << 200.0 << 180.0 << std::optional<double>(2.0) << 0.0
                                  << QStringLiteral("of 00:03:00.00 · 2.0× · 0:00 left");
  // The total shows 111 hours, but time left stops at 99:59:59.
  QTest::newRow("an endless estimate is held")
      << 0.0 << 400000.0 << std::optional<double>(1.0) << 0.0
      << QStringLiteral("of 111:06:40.00 · 1.0× · 99:59:59 left");
  QTest::newRow("nothing reached, no elapsed time: speed unknown")
      << 0.0 << 180.0 << none << 0.0 << QStringLiteral("of 00:03:00.00");
  // A reported 0× is treated as no report: 60 / 30 = 2.0× and 120 / 2 = 60 s.
  QTest::newRow("reported 0x: from wall time instead")
      << 60.0 << 180.0 << std::optional<double>(0.0) << 30.0
      << QStringLiteral("of 00:03:00.00 · 2.0× · 1:00 left");
  // 0.001× is dropped along with time left, leaving only the total.
  QTest::newRow("too slow to say")
      << 0.001 << 180.0 << none << 1.0 << QStringLiteral("of 00:03:00.00");
  // Without a usable total there is neither an "of" part nor time left; NaN below behaves the
  // same.
  QTest::newRow("total unknown: only the speed")
      << 30.0 << 0.0 << std::optional<double>(1.5) << 0.0 << QStringLiteral("1.5×");
  QTest::newRow("total not a number") << 30.0 << kNaN << none << 10.0 << QStringLiteral("3.0×");
  // No total, no reported speed and no elapsed time leave nothing to say.
  QTest::newRow("infinite total") << 30.0 << kInf << none << 0.0 << QString();
  QTest::newRow("elapsed not a number")
      << 30.0 << 180.0 << none << kNaN << QStringLiteral("of 00:03:00.00");
}

void tst_ProgressEstimate::estimateText() {
  QFETCH(double, reached);
  QFETCH(double, total);
  QFETCH(std::optional<double>, speed);
  QFETCH(double, elapsed);
  QFETCH(QString, text);
  test::CommaLocale comma;
  // The result is read as UTF-8, which the "·" and "×" signs depend on.
  QCOMPARE(QString::fromStdString(ProgressEstimateText(reached, total, speed, elapsed)), text);
}

void tst_ProgressEstimate::progressLineCarriesItsFigures() {
  // The speed is read from the line whose time was read, not from text before it.
  const ProgressReading r = ReadProgress(
      "speed=9.9x\rframe=50 size=256kB time=00:01:30.50 bitrate=1048.6kbits/s speed=4.2x \r", 180);
  // time=00:01:30.50 reads as 90.5 s, and the total is the 180 passed in.
  QCOMPARE(r.kind, ProgressKind::Progress);
  QCOMPARE(r.seconds, 90.5);
  QCOMPARE(r.totalSeconds, 180.0);
  QCOMPARE(r.speed, std::optional<double>(4.2));
}

void tst_ProgressEstimate::pausedTimeAddsUpThePauses_data() {
  // Steps "p T" pause at T, "r T" resume at T; the total is read at `now`.
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<double>("now");
  QTest::addColumn<double>("total");
  QTest::newRow("never paused") << QStringList{} << 50.0 << 0.0;
  QTest::newRow("one pause, over") << QStringList{"p 10", "r 25"} << 50.0 << 15.0;
  // The open pause runs from 10 to now at 14.
  QTest::newRow("a pause under way counts up to now") << QStringList{"p 10"} << 14.0 << 4.0;
  // 2 s plus 3.5 s.
  QTest::newRow("two pauses") << QStringList{"p 10", "r 12", "p 20", "r 23.5"} << 99.0 << 5.5;
  // The second press changes nothing, so the pause runs from 10 to 30.
  QTest::newRow("a second pause press is none")
      << QStringList{"p 10", "p 20", "r 30"} << 40.0 << 20.0;
  QTest::newRow("resume without a pause") << QStringList{"r 10"} << 40.0 << 0.0;
  // A resume earlier than its pause counts as zero, not minus five.
  QTest::newRow("a clock that went back adds nothing") << QStringList{"p 10", "r 5"} << 40.0 << 0.0;
}

void tst_ProgressEstimate::pausedTimeAddsUpThePauses() {
  QFETCH(QStringList, steps);
  QFETCH(double, now);
  QFETCH(double, total);
  PausedTime paused;
  for (const QString& step : steps) {
    const double at = step.mid(2).toDouble();
    if (step.startsWith('p'))
      paused.pause(at);
    else
      paused.resume(at);
  }
  QCOMPARE(paused.total(now), total);
  // reset must also end a pause under way, as in the row that never resumes.
  paused.reset();
  QCOMPARE(paused.total(now), 0.0);
  QVERIFY(!paused.paused());
}

QTEST_APPLESS_MAIN(tst_ProgressEstimate)

#include "tst_progressestimate.moc"
