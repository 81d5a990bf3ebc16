// Clear and the conversion dialog: the checks before it, the words, the
// progress, the outcome messages, cancel, and real conversions by ffmpeg.

#include <QtTest>

#include <csignal>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/Application.h"
#include "app/TerminationSignals.h"
#include "support/FileChecks.h"
#include "support/MainFixture.h"
#include "support/MediaClips.h"
#include "support/WidgetChecks.h"
#include "ui/FormSupport.h"
#include "ui/TrackSlider.h"

using namespace velmora;
using namespace velmora::test;
using velmora::test::MainFixture;
using velmora::test::PrintCommand;
using velmora::test::ProbeOutput;

namespace {

// The time field is filled in and every other field stays fixed, including speed=4.2x, which the
// estimate rows read back. The line ends in a carriage return rather than a line end, as a status
// line rewritten in place does; with "00:01:30.50" it reads "... time=00:01:30.50 bitrate=...".
QByteArray ProgressLine(const QByteArray& time) {
  return "frame=   50 fps=0.0 q=-0.0 size=     256kB time=" + time +
         " bitrate=1048.6kbits/s speed=4.2x    \r";
}

}  // namespace

// Qt Test runs each private slot as a test in the order declared: initTestCase once before all,
// cleanup after each, and every _data slot supplies the rows for the test of the same name.
class tst_Conversion : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void progressDialogLayout();
  void clearNeedsALoadedFile();
  void clearNeedsTheSourceStillThere();
  void saveDialogIsSetUpFromTheSource();
  void cancelledSaveDialogDoesNothing();
  void targetThatIsTheSourceIsRefused_data();
  void targetThatIsTheSourceIsRefused();
  void existingTargetIsReplacedOnlyWhenConfirmed();
  void wordsKeepOrChangeTheType_data();
  void wordsKeepOrChangeTheType();
  void progressMovesGaugeAndLabel_data();
  void progressMovesGaugeAndLabel();
  void estimateShowsTotalSpeedAndTimeLeft_data();
  void estimateShowsTotalSpeedAndTimeLeft();
  void gaugeTakesThePalettesColours();
  void notifiesOnlyWhenNoWindowIsActive_data();
  void notifiesOnlyWhenNoWindowIsActive();
  void successMessageComesAfterTheDialogCloses();
  void failuresShowTheErrorBox_data();
  void failuresShowTheErrorBox();
  void cancelStopsTheClientAndKeepsTheReplacedFile_data();
  void cancelStopsTheClientAndKeepsTheReplacedFile();
  void showingTheDialogAgainStartsNoSecondRun_data();
  void showingTheDialogAgainStartsNoSecondRun();
  void failedNewTargetKeepsThePartialOutput();
  void pauseHoldsTheClientAndLeavesThePauseOutOfTheTimeLeft();
  void leftOverIsRemovedOnlyWhenItAppearedDuringTheRun();
  void errorInTheRunStillEndsItThenReachesTheReport();
  void realConversions_data();
  void realConversions();
  void realConversionToAFullDevice();

 private:
  // Loads a fake source and converts it to `target` with `script` as the
  // conversion's client. Returns once the dialog has closed.
  void convert(MainFixture& f, const QString& source, const QString& target,
               const QByteArray& script, const QString& duration = "00:03:00.00");

  // Holds the one real clip made for the real-ffmpeg tests; the directory and the clip go when the
  // test object is destroyed.
  QTemporaryDir m_clips;
  // The name has a space, so the real conversions also pass a path with a space to the client.
  QString m_clip;
};

void tst_Conversion::initTestCase() {
  // Set before any form is built; the report caption checked in
  // errorInTheRunStillEndsItThenReachesTheReport is this same text.
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  m_clip = m_clips.path() + QStringLiteral("/source clip.mp4");
  // If this fails, initTestCase fails and Qt Test runs none of the class's tests.
  QVERIFY(test::MakeStandardClip(m_clip, 2.0));
}

void tst_Conversion::cleanup() {
  // Run after each test, so a dialog one test leaves open is reported there and cannot disturb the
  // next test.
  velmora::test::VerifyNoWindowLeft();
}

// The order is needed: the load runs the client too, so runs are cleared only after it and the
// conversion script is set only after it; the save answer must be queued before the click, since
// the fake dialog takes answers from that queue.
void tst_Conversion::convert(MainFixture& f, const QString& source, const QString& target,
                             const QByteArray& script, const QString& duration) {
  f.loadWithFake(source, duration);
  // A QVERIFY in this helper returns only from the helper; the calling test goes on and its own
  // checks then fail as well.
  QVERIFY(f.dialogs.messages.isEmpty());
  f.client.clearRuns();
  f.client.setScript(script);
  f.dialogs.saveAnswers.enqueue(target);
  f.control<QPushButton>("btn_clear")->click();
  // The click returns only once the progress dialog has run and closed, so callers read the gauge,
  // the labels and the messages after it.
  QVERIFY(!f.progress().isVisible());
}

void tst_Conversion::progressDialogLayout() {
  MainFixture f;
  Tprogress& p = f.progress();
  // Fixed size with equal minimum and maximum, so the dialog cannot be resized.
  QCOMPARE(p.size(), QSize(343, 88));
  QCOMPARE(p.minimumSize(), p.maximumSize());
  QVERIFY(p.windowTitle().isEmpty());
  // No title-bar buttons at all, so the only ways out of a run are the dialog's own buttons, Esc
  // or a signal.
  QVERIFY(!(p.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
  QCOMPARE(p.Label1->pos(), QPoint(11, 5));
  QCOMPARE(p.Gauge1->geometry(), QRect(10, 25, 325, 19));
  QCOMPARE(p.Gauge1->minimum(), 0);
  QCOMPARE(p.Gauge1->maximum(), 100);
  QVERIFY(p.Gauge1->isTextVisible());
  // The gauge's text is its value followed by a percent sign: 42 shows as "42%".
  p.Gauge1->setValue(42);
  QCOMPARE(p.Gauge1->text(), QStringLiteral("42%"));
  QVERIFY(p.Gauge1->styleSheet().contains(QStringLiteral("chunk")));
  QCOMPARE(p.Button1->geometry(), QRect(135, 55, 77, 26));
  QCOMPARE(p.Button1->text(), QStringLiteral("Cancel"));
  // Intervals in milliseconds; the start timer is idle until a run begins.
  QCOMPARE(p.timer_do->interval(), 2);
  QCOMPARE(p.timer_deletetrf->interval(), 1);
  QVERIFY(!p.timer_do->isActive());
  QCOMPARE(f.control<QTimer>("timer_endmsg")->interval(), 2);
}

void tst_Conversion::clearNeedsALoadedFile() {
  MainFixture f;
  // With nothing loaded the command stops at the error box, owned by the main window, before any
  // save dialog.
  f.control<QAction>("LoadAudioFile1")->trigger();  // the menu item is the same command
  QCOMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  QCOMPARE(m.text, QStringLiteral("Please load file at first!"));
  QCOMPARE(m.caption, QStringLiteral("Error"));
  QCOMPARE(m.icon, MessageIcon::Error);
  QCOMPARE(m.owner.data(), &f.main());
  QVERIFY(f.dialogs.saveDialogs.isEmpty());
}

void tst_Conversion::clearNeedsTheSourceStillThere() {
  MainFixture f;
  const QString source = f.makeFile("gone.mp4");
  f.loadWithFake(source);
  // Removing the source after the load leaves the loaded state in place, so only the existence
  // check can catch it.
  QFile::remove(source);
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text,
           QStringLiteral("Can not locate the source file: ") + source);
  QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Error"));
  QVERIFY(f.dialogs.saveDialogs.isEmpty());

  // A folder of that name does not count as the file.
  QVERIFY(QDir().mkpath(source));
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.messages.size(), 2);
}

void tst_Conversion::saveDialogIsSetUpFromTheSource() {
  MainFixture f;
  const QString source = f.makeFile("clip.Mkv");
  f.loadWithFake(source);
  // A first Clear where the user picks the fifth type and the source itself
  // (refused): neither choice is offered again.
  f.dialogs.onFileDialog = [](FileDialogState& state) { state.filterIndex = 4; };
  f.dialogs.saveAnswers.enqueue(source);
  f.control<QPushButton>("btn_clear")->click();
  // No answer is queued for the second dialog, so it is cancelled and only how it was set up is
  // checked.
  f.dialogs.onFileDialog = nullptr;
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.saveDialogs.size(), 2);
  const FileDialogState& shown = f.dialogs.saveDialogs.last();
  // The source's own extension comes first, upper then lower case, and "MKV" appears only once, so
  // it is not listed a second time further on; the default extension keeps the source's spelling
  // "Mkv".
  QVERIFY(shown.filter.startsWith(QStringLiteral("*.MKV|*.mkv|*.AVI|*.avi|")));
  QCOMPARE(shown.filter.count(QLatin1String("MKV")), 1);
  QCOMPARE(shown.defaultExt, QStringLiteral("Mkv"));
  // Neither the fifth type nor the refused name from the first dialog is carried over to the next
  // one.
  QCOMPARE(shown.filterIndex, 0);
  QVERIFY(shown.fileName.isEmpty());
}

void tst_Conversion::cancelledSaveDialogDoesNothing() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"));
  f.client.clearRuns();
  // No answers are queued, so both save dialogs are cancelled: no run, no message.
  f.control<QPushButton>("btn_clear")->click();
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.saveDialogs.size(), 2);
  QVERIFY(f.dialogs.saveDialogs.last().fileName.isEmpty());
  QVERIFY(f.client.runs().isEmpty());
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_Conversion::targetThatIsTheSourceIsRefused_data() {
  QTest::addColumn<QString>("spelling");
  // Each %1 becomes the fixture's folder; all four spellings name the same file as the source.
  QTest::newRow("the same text") << "%1/clip.mp4";
  QTest::newRow("through the parent folder") << "%1/sub/../clip.mp4";
  QTest::newRow("a link to it") << "%1/link.mp4";
  QTest::newRow("doubled slashes") << "%1//clip.mp4";
}

void tst_Conversion::targetThatIsTheSourceIsRefused() {
  QFETCH(QString, spelling);
  MainFixture f;
  const QString source = f.makeFile("clip.mp4", "original");
  QVERIFY(QDir(f.files.path()).mkdir(QStringLiteral("sub")));
  // A symbolic link, so the refusal must compare resolved files rather than text.
  QVERIFY(QFile::link(source, f.files.path() + QStringLiteral("/link.mp4")));
  f.loadWithFake(source);
  f.client.clearRuns();
  f.dialogs.saveAnswers.enqueue(spelling.arg(f.files.path()));
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text,
           QStringLiteral("The target file name is as same as source file"));
  QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Error"));
  // The refusal comes before the replace question and before any run, and the source keeps its
  // bytes.
  QVERIFY(f.dialogs.questions.isEmpty());
  QVERIFY(f.client.runs().isEmpty());
  QCOMPARE(ReadAll(source), QByteArray("original"));
}

void tst_Conversion::existingTargetIsReplacedOnlyWhenConfirmed() {
  MainFixture f;
  const QString source = f.makeFile("clip.mp4");
  const QString target = f.makeFile("out.mp4", "keep me");
  f.loadWithFake(source);
  f.client.clearRuns();
  f.dialogs.saveAnswers.enqueue(target);
  // The first attempt declines the replace question: no run, and the old content stays.
  f.dialogs.confirmAnswers.enqueue(false);
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.questions.size(), 1);
  // The question uses a carriage return as its line break.
  QCOMPARE(f.dialogs.questions.first().text,
           target + QStringLiteral(" already exists.\rDo you want to replace it?"));
  QVERIFY(f.client.runs().isEmpty());
  QCOMPARE(ReadAll(target), QByteArray("keep me"));

  f.client.setScript(PrintCommand(ProgressLine("00:03:00.00")) + "write converted\n");
  f.dialogs.saveAnswers.enqueue(target);
  f.dialogs.confirmAnswers.enqueue(true);
  f.control<QPushButton>("btn_clear")->click();
  // Confirmed this time: exactly one run, the target holds the client's output, and Others finds
  // no other file left in the folder.
  QCOMPARE(f.client.runs().size(), 1);
  QCOMPARE(ReadAll(target), QByteArray("converted"));
  QCOMPARE(Others(f.files.path(), {"clip.mp4", "out.mp4"}), QStringList());
}

void tst_Conversion::wordsKeepOrChangeTheType_data() {
  QTest::addColumn<QString>("targetName");
  QTest::addColumn<bool>("sameType");
  QTest::newRow("same extension") << "out.mp4" << true;
  // Extensions are compared without regard to case, so "OUT.MP4" counts as the source's type.
  QTest::newRow("same type in other letters") << "OUT.MP4" << true;
  QTest::newRow("another type") << "out.mkv" << false;
}

void tst_Conversion::wordsKeepOrChangeTheType() {
  QFETCH(QString, targetName);
  QFETCH(bool, sameType);
  MainFixture f;
  const QString source = f.makeFile("clip.mp4");
  const QString target = f.files.path() + QLatin1Char('/') + targetName;
  convert(f, source, target, PrintCommand(ProgressLine("00:00:01.00")) + "write x\n");
  // lastRun gives the conversion's arguments; the last one is the file the client writes, and all
  // before it are compared word for word.
  const QList<QByteArray> words = f.client.lastRun();
  QVERIFY(!words.isEmpty());
  const QByteArray written = words.last();
  const QList<QByteArray> head = words.mid(0, words.size() - 1);
  // Each value of the filter is neutral, since no slider was moved after the load.
  const QByteArray filter =
      "eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:gamma_b=1";
  if (sameType)
    QCOMPARE(head, (QList<QByteArray>{"-i", source.toUtf8(), "-y", "-c:a", "copy", "-b:v", "1000k",
                                      "-q:v", "0", "-vf", filter}));
  else
    QCOMPARE(head, (QList<QByteArray>{"-i", source.toUtf8(), "-y", "-q:a", "0", "-q:v", "0", "-vf",
                                      filter}));
  // The client writes beside the target, in a file of the same type.
  QCOMPARE(QFileInfo(QString::fromUtf8(written)).absolutePath(), f.files.path());
  // The client's file is beside the target with the same suffix but is not the target; the target
  // holding "x" afterwards shows that this file took the target's place after the run.
  QVERIFY(written.endsWith(QFileInfo(target).suffix().prepend('.').toUtf8()));
  QVERIFY(written != target.toUtf8());
  QCOMPARE(ReadAll(target), QByteArray("x"));
}

void tst_Conversion::progressMovesGaugeAndLabel_data() {
  QTest::addColumn<QString>("total");
  QTest::addColumn<QByteArray>("time");
  QTest::addColumn<int>("gauge");
  // The gauge is time over total times 100, rounded half to even: 90.5/180 gives 50.3, shown 50;
  // 1/8 gives 12.5, shown 12; 3/8 gives 37.5, shown 38; 9/8 gives 112.5, held at 100.
  QTest::newRow("half of three minutes") << "00:03:00.00" << QByteArray("00:01:30.50") << 50;
  QTest::newRow("12.5 goes to the even 12") << "00:00:08.00" << QByteArray("00:00:01.00") << 12;
  QTest::newRow("37.5 goes to the even 38") << "00:00:08.00" << QByteArray("00:00:03.00") << 38;
  QTest::newRow("beyond the total holds at 100")
      << "00:00:08.00" << QByteArray("00:00:09.00") << 100;
}

void tst_Conversion::progressMovesGaugeAndLabel() {
  QFETCH(QString, total);
  QFETCH(QByteArray, time);
  QFETCH(int, gauge);
  MainFixture f;
  // The clock is read right after the gauge takes a line's value.
  int shownByTheLine = -1;
  // The clock is used as a probe here: each read records the gauge just set, so the value kept is
  // the one from the last read. Time itself stays at 0.
  f.progress().setClock([&] {
    shownByTheLine = f.progress().Gauge1->value();
    return 0.0;
  });
  // An unreadable progress line first: skipped, the run goes on.
  convert(f, f.makeFile("clip.mp4"), f.files.path() + QStringLiteral("/out.mp4"),
          PrintCommand(ProgressLine("N/A")) + "drain\n" + PrintCommand(ProgressLine(time)) +
              "write x\n",
          total);
  // The value the line produced, before the success sets the gauge to 100.
  QCOMPARE(shownByTheLine, gauge);
  // The run succeeded: the gauge is full whatever the last line said; the
  // label keeps the time the client reached.
  QCOMPARE(f.progress().Gauge1->value(), 100);
  // The label shows the time field of the last line exactly as the client printed it.
  QCOMPARE(f.progress().Label1->text(),
           QStringLiteral("Process ") + time + QStringLiteral(" ......"));
  QTRY_COMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text, QStringLiteral("The process completed successfully!"));
}

void tst_Conversion::estimateShowsTotalSpeedAndTimeLeft_data() {
  QTest::addColumn<QString>("total");
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QString>("estimate");
  // Speed 4.2 as reported: 180 - 90.5 = 89.5 s of video left, 89.5 / 4.2 = 21.3 s, shown as
  // "0:22".
  QTest::newRow("speed as the client reports it")
      << "00:03:00.00" << ProgressLine("00:01:30.50")
      << QStringLiteral("of 00:03:00.00 · 4.2× · 0:22 left");
  // No speed given: 30 s of video in the 10 s of wall time makes 3.0×, and 150 s left / 3.0 =
  // "0:50".
  QTest::newRow("no speed reported: from the wall time")
      << "00:03:00.00"
      << QByteArray("frame=50 size=256kB time=00:00:30.00 bitrate=1048.6kbits/s speed=N/A\r")
      << QStringLiteral("of 00:03:00.00 · 3.0× · 0:50 left");
  // Total 7445 s, reached 5025.67 s: 2419.33 s left at 123.4× is 19.6 s, shown as "0:20".
  QTest::newRow("long video, fast client")
      << "02:04:05.00"
      << QByteArray("frame=5 size=256kB time=01:23:45.67 bitrate=1048.6kbits/s speed=123.4x\r")
      << QStringLiteral("of 02:04:05.00 · 123.4× · 0:20 left");
}

void tst_Conversion::estimateShowsTotalSpeedAndTimeLeft() {
  QFETCH(QString, total);
  QFETCH(QByteArray, line);
  QFETCH(QString, estimate);
  MainFixture f;
  Tprogress& p = f.progress();
  // Ten seconds of wall time pass between the start and the progress line;
  // the clock is read for the line just before the label changes.
  double now = 100;
  QString shownAtStart;
  // Each read returns the current value and moves it 10 s on: 100 at the start, 110 for the line.
  // Every read after the first records the estimate's text, so shownAtStart holds what was shown
  // at the last such read.
  p.setClock([&] {
    if (now > 100) shownAtStart = p.label_estimate->text();
    return std::exchange(now, now + 10);
  });
  convert(f, f.makeFile("clip.mp4"), f.files.path() + QStringLiteral("/out.mp4"),
          PrintCommand(line) + "drain\nwrite x\n", total);
  QCOMPARE(shownAtStart, QStringLiteral("of ") + total);
  QCOMPARE(p.label_estimate->text(), estimate);
  QVERIFY(p.Label1->text().startsWith(QStringLiteral("Process ")));
  // Same row, and the two texts do not run into each other.
  QCOMPARE(p.label_estimate->y(), p.Label1->y());
  QCOMPARE(p.label_estimate->geometry().right(), p.Gauge1->geometry().right());
  QVERIFY(p.label_estimate->alignment() & Qt::AlignRight);
  // The pixel end of the progress text must fall left of where the right-aligned estimate text
  // begins, each measured with its own label's font.
  const int labelEnd = p.Label1->x() + p.Label1->fontMetrics().horizontalAdvance(p.Label1->text());
  const int estimateStart = p.label_estimate->geometry().right() -
                            p.label_estimate->fontMetrics().horizontalAdvance(estimate);
  QVERIFY2(labelEnd < estimateStart,
           qPrintable(QStringLiteral("%1 >= %2").arg(labelEnd).arg(estimateStart)));
  // A new run starts empty.
  p.clearProgress();
  // clearProgress readies the dialog for a new run; the estimate starts empty.
  QVERIFY(p.label_estimate->text().isEmpty());
}

void tst_Conversion::gaugeTakesThePalettesColours() {
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  // A dark palette, so the empty part of the gauge must follow the palette's Base colour.
  QApplication::setPalette(dark);
  {
    MainFixture f;
    QProgressBar* gauge = f.progress().Gauge1;
    gauge->setValue(0);
    const QImage empty = gauge->grab().toImage();
    // Inside the frame, away from the centred text.
    QCOMPARE(empty.pixelColor(5, empty.height() / 2), QColor(30, 30, 30));
    gauge->setValue(100);
    const QImage full = gauge->grab().toImage();
    // The filled part is a fixed green whatever the palette says.
    QCOMPARE(full.pixelColor(5, full.height() / 2), QColor(0x00, 0xb0, 0x00));
  }
  // Put back so later tests draw with the usual palette.
  QApplication::setPalette(before);
}

void tst_Conversion::notifiesOnlyWhenNoWindowIsActive_data() {
  QTest::addColumn<bool>("active");
  QTest::addColumn<QByteArray>("ending");  // after one progress line
  QTest::addColumn<QString>("summary");    // empty: nothing sent
  QTest::addColumn<QString>("body");
  // An empty summary means no notice is expected; a failure's body is the target's file name
  // followed by the failure text.
  QTest::newRow("ready, user elsewhere")
      << false << QByteArray("write x\n") << "Velmora: the adjusted copy is ready"
      << "out.mp4";
  QTest::newRow("ready, user here") << true << QByteArray("write x\n") << ""
                                    << "";
  QTest::newRow("failed, user elsewhere")
      << false << QByteArray("print Assertion failed!\nhang\n") << "Velmora: the conversion failed"
      << "out.mp4: Assertion failed!";
  QTest::newRow("failed, user here") << true << QByteArray("print Assertion failed!\nhang\n") << ""
                                     << "";
}

void tst_Conversion::notifiesOnlyWhenNoWindowIsActive() {
  QFETCH(bool, active);
  QFETCH(QByteArray, ending);
  QFETCH(QString, summary);
  QFETCH(QString, body);
  MainFixture f;
  Tprogress& p = f.progress();
  // While the client works the user turns to another program, or stays.
  p.setClock([&] {
    // The clock hook is also a point inside the run where the test chooses the active window: the
    // progress dialog, or none at all.
    SetActiveWindow(active ? static_cast<QWidget*>(&p) : nullptr);
    return 0.0;
  });
  convert(f, f.makeFile("clip.mp4"), f.files.path() + QStringLiteral("/out.mp4"),
          PrintCommand(ProgressLine("00:01:00.00")) + "drain\n" + ending);
  if (summary.isEmpty()) {
    // With the dialog active the user is taken to be watching, so nothing is sent.
    QVERIFY(f.notices.sent.isEmpty());
    return;
  }
  QCOMPARE(f.notices.sent.size(), 1);
  QCOMPARE(f.notices.sent.first().summary, summary);
  QCOMPARE(f.notices.sent.first().body, body);
}

void tst_Conversion::successMessageComesAfterTheDialogCloses() {
  MainFixture f;
  // Starts true so the check fails if no message arrives at all.
  bool dialogShownDuringMessage = true;
  f.dialogs.onMessage = [&](const test::FakeDialogs::Message&) {
    dialogShownDuringMessage = f.progress().isVisible();
  };
  const QString target = f.files.path() + QStringLiteral("/new.mp4");
  convert(f, f.makeFile("clip.mp4"), target,
          PrintCommand(ProgressLine("00:01:00.00")) + "write video\nexit 0\n");
  QTRY_COMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  QCOMPARE(m.text, QStringLiteral("The process completed successfully!"));
  // The success box has an empty caption, a warning icon and the main window as owner.
  QCOMPARE(m.caption, QString());
  QCOMPARE(m.icon, MessageIcon::Warning);
  QCOMPARE(m.owner.data(), &f.main());
  // The message comes only after the progress dialog has closed.
  QVERIFY(!dialogShownDuringMessage);
  QCOMPARE(ReadAll(target), QByteArray("video"));
  // No leftover whose name contains ".velmora" remains beside the new file.
  QCOMPARE(Others(f.files.path(), {"clip.mp4", "new.mp4"}).filter(QStringLiteral(".velmora")),
           QStringList());
}

void tst_Conversion::failuresShowTheErrorBox_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<QString>("failure");
  // Status 0 without any progress line still fails, with nothing after the prefix.
  QTest::newRow("no progress line, status 0")
      << QByteArray("print Stream mapping:\\n\nexit 0\n") << QString();
  // The marker is found even when it arrives split over two reads; these scripts hang afterwards,
  // so the failure is detected from the output alone, not from the client's exit.
  QTest::newRow("marker split over two reads")
      << QByteArray("print clip.mp4: No su\ndrain\nprint ch file or directory\\n\nhang\n")
      << "No such file";
  QTest::newRow("both markers: the assertion wins")
      << QByteArray("print Assertion failed! No such file\\n\nhang\n") << "Assertion failed!";
  // After status 1 the shown text is "Error writing trailer: ...", not the closing "Conversion
  // failed!" line.
  QTest::newRow("progress, then status 1")
      << PrintCommand(ProgressLine("00:01:00.00")) + "drain\n" +
             PrintCommand("Error writing trailer: No space left on device\nConversion failed!\n") +
             "exit 1\n"
      << "Error writing trailer: No space left on device";
  // After a signal the text names it and appends the last progress line, stripped of its trailing
  // spaces and carriage return.
  QTest::newRow("progress, then killed by a signal")
      << PrintCommand(ProgressLine("00:01:00.00")) + "drain\nsignal 9\n"
      << "The client was ended by signal 9 (Killed): frame=   50 fps=0.0 q=-0.0 size=     256kB "
         "time=00:01:00.00 bitrate=1048.6kbits/s "
         "speed=4.2x";
  QTest::newRow("marker after progress")
      << PrintCommand(ProgressLine("00:01:00.00")) + "drain\nprint Assertion failed!\nexit 0\n"
      << "Assertion failed!";
}

void tst_Conversion::failuresShowTheErrorBox() {
  QFETCH(QByteArray, script);
  QFETCH(QString, failure);
  MainFixture f;
  const QString source = f.makeFile("clip.mp4");
  // Starts false, the reverse of the success test, so this check too fails if no message is shown.
  bool dialogShownDuringMessage = false;
  f.dialogs.onMessage = [&](const test::FakeDialogs::Message&) {
    dialogShownDuringMessage = f.progress().isVisible();
  };
  convert(f, source, f.files.path() + QStringLiteral("/out.mkv"), script);
  QCOMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  QCOMPARE(m.text, QStringLiteral("### ") + source + QStringLiteral(" ### \r") + failure);
  QCOMPARE(m.caption, QStringLiteral("Error!"));
  QCOMPARE(m.icon, MessageIcon::Error);
  // Unlike the success box, the error box is owned by the progress dialog and appears while that
  // dialog is still visible.
  QCOMPARE(m.owner.data(), &f.progress());
  QVERIFY(dialogShownDuringMessage);
  // The run is allowed to end fully, so a completion message arriving late would be counted here.
  f.waitForTheRunsEnd();  // no completion message follows
  QCOMPARE(f.dialogs.messages.size(), 1);
  // Hanging clients were ended and reaped, not left behind.
  QVERIFY(velmora::test::ChildProcesses().empty());
}

void tst_Conversion::cancelStopsTheClientAndKeepsTheReplacedFile_data() {
  QTest::addColumn<int>("how");  // 0: Cancel button, 1: Esc, else the signal sent to the program
  QTest::addColumn<bool>("paused");  // Pause pressed first
  QTest::newRow("Cancel button") << 0 << false;
  QTest::newRow("Esc key") << 1 << false;
  QTest::newRow("SIGTERM") << int(SIGTERM) << false;
  QTest::newRow("SIGINT") << int(SIGINT) << false;
  QTest::newRow("SIGHUP") << int(SIGHUP) << false;
  QTest::newRow("Cancel button while paused") << 0 << true;
  QTest::newRow("Esc key while paused") << 1 << true;
  QTest::newRow("SIGTERM while paused") << int(SIGTERM) << true;
}

void tst_Conversion::cancelStopsTheClientAndKeepsTheReplacedFile() {
  QFETCH(int, how);
  QFETCH(bool, paused);
  MainFixture f;
  // What the program does on a termination signal, short of ending.
  bool terminated = false;
  // While this object lives, termination signals run the callback instead of ending the test
  // program.
  const TerminationSignals termination([&] {
    f.main().terminate();
    terminated = true;
  });
  const QString source = f.makeFile("clip.mp4");
  const QString target = f.makeFile("out.mp4", "the user's old file");
  f.loadWithFake(source);
  f.client.setScript(PrintCommand(ProgressLine("00:00:30.00")) + "write partial\nhang\n");
  f.dialogs.saveAnswers.enqueue(target);
  f.dialogs.confirmAnswers.enqueue(true);
  QTimer press;
  // The timer fires inside the dialog's event loop; it waits until the label starts with
  // "Process", that is, until a progress line has been handled.
  connect(&press, &QTimer::timeout, [&] {
    if (!f.progress().Label1->text().startsWith(QStringLiteral("Process"))) return;
    press.stop();
    if (paused) {
      f.progress().btn_pause->click();
      const std::vector<pid_t> clients = velmora::test::ChildProcesses();
      // Pause must leave exactly one client, and it must be stopped before the cancel is sent.
      QVERIFY(clients.size() == 1 && velmora::test::WaitStopped(clients.front(), true));
    }
    if (how == 0)
      f.progress().Button1->click();
    else if (how == 1)
      QTest::keyClick(&f.progress(), Qt::Key_Escape);
    else
      raise(how);
  });
  press.start(10);
  f.control<QPushButton>("btn_clear")->click();
  QVERIFY(f.main().cancelRequested());
  // The callback runs only for the rows that raise a signal.
  QCOMPARE(terminated, how > 1);
  QVERIFY(!f.progress().isVisible());
  f.waitForTheRunsEnd();
  QVERIFY(f.dialogs.messages.isEmpty());
  QVERIFY(velmora::test::ChildProcesses().empty());
  // The client's "write partial" went to a separate file, so the user's old file is untouched and
  // Others shows that the partial file was removed.
  QCOMPARE(ReadAll(target), QByteArray("the user's old file"));
  QCOMPARE(Others(f.files.path(), {"clip.mp4", "out.mp4"}), QStringList());
}

void tst_Conversion::showingTheDialogAgainStartsNoSecondRun_data() {
  QTest::addColumn<int>("how");  // 0: hidden and shown, 1: minimised and restored
  // Both ways make the dialog receive show events again while a run is in progress.
  QTest::newRow("hide and show") << 0;
  QTest::newRow("minimise and restore") << 1;
}

void tst_Conversion::showingTheDialogAgainStartsNoSecondRun() {
  QFETCH(int, how);
  MainFixture f;
  const QString source = f.makeFile("clip.mp4");
  const QString target = f.files.path() + QStringLiteral("/new.mp4");
  f.loadWithFake(source);
  f.client.clearRuns();
  f.client.setScript(PrintCommand(ProgressLine("00:00:30.00")) + "hang\n");
  f.dialogs.saveAnswers.enqueue(target);
  Tprogress& p = f.progress();
  int step = 0;
  int showEvents = 0;
  // Counts the show events the dialog receives; returning false lets each event go on to the
  // dialog.
  struct ShowCounter : QObject {
    int* count;
    explicit ShowCounter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) ++*count;
      return false;
    }
  } counter(&showEvents);
  p.installEventFilter(&counter);
  QTimer press;
  connect(&press, &QTimer::timeout, [&] {
    if (step == 0 && p.Label1->text().startsWith(QStringLiteral("Process"))) {
      step = 1;
      showEvents = 0;
      if (how == 0) {
        p.hide();
        p.show();
      } else {
        p.setWindowState(Qt::WindowMinimized);
        p.setWindowState(Qt::WindowNoState);
      }
      // Counting starts at zero just before the hide or minimise, so this proves new show events
      // arrived.
      QVERIFY(showEvents > 0);  // real show events reached the dialog
      return;
    }
    // A second run would start once the start timer fires, inside this run.
    if (step == 1 && !p.timer_do->isActive()) {
      step = 2;
      press.stop();
      p.Button1->click();
    }
  });
  press.start(10);
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(step, 2);
  // One run in total: the show events did not start the client a second time.
  QCOMPARE(f.client.runs().size(), 1);
  QVERIFY(!p.isVisible());
  f.waitForTheRunsEnd();  // nothing follows a cancel
  QVERIFY(f.dialogs.messages.isEmpty());
  QVERIFY(velmora::test::ChildProcesses().empty());
  // The script never writes, and the run was cancelled, so the new target was never created.
  QCOMPARE(Others(f.files.path(), {"clip.mp4"}), QStringList());

  // The next Clear runs again, once.
  f.client.clearRuns();
  f.client.setScript(PrintCommand(ProgressLine("00:00:30.00")) + "write done\n");
  f.dialogs.saveAnswers.enqueue(target);
  f.control<QPushButton>("btn_clear")->click();
  f.waitForTheRunsEnd();
  QCOMPARE(f.client.runs().size(), 1);
  QCOMPARE(ReadAll(target), QByteArray("done"));
  QCOMPARE(f.dialogs.messages.size(), 1);
  // After the cancel a fresh Clear runs once and ends normally.
  QCOMPARE(f.dialogs.messages.first().text, QStringLiteral("The process completed successfully!"));
}

void tst_Conversion::pauseHoldsTheClientAndLeavesThePauseOutOfTheTimeLeft() {
  MainFixture f;
  Tprogress& p = f.progress();
  QCOMPARE(p.btn_pause->geometry(), QRect(218, 55, 77, 26));
  QCOMPARE(p.btn_pause->text(), QStringLiteral("Pause"));
  double now = 100;
  // Time only moves when the test sets now.
  p.setClock([&] { return now; });
  // The go file lives in the frames folder; the client waits for it before its second line.
  const QString go = f.frames.path() + QStringLiteral("/go");
  // Two progress lines without a speed, the second only after Resume.
  const QByteArray noSpeed = "frame=5 size=256kB time=%1 bitrate=1048.6kbits/s speed=N/A\r";
  const QByteArray script = PrintCommand(QByteArray(noSpeed).replace("%1", "00:00:30.00")) +
                            "drain\nawait " + go.toUtf8() + "\n" +
                            PrintCommand(QByteArray(noSpeed).replace("%1", "00:01:30.00")) +
                            "drain\nwrite x\n";
  int step = 0;
  int gaugeWhilePaused = -1;
  bool stopped = false, continued = false;
  QTimer press;
  connect(&press, &QTimer::timeout, [&] {
    const std::vector<pid_t> clients = velmora::test::ChildProcesses();
    // The step runs once, as soon as the first line has moved the gauge and there is a single
    // client: pause at 110, resume at 1110, go on at 1120.
    if (step == 0 && p.Gauge1->value() > 0 && clients.size() == 1) {
      step = 1;
      now = 110;
      p.btn_pause->click();
      stopped = p.btn_pause->text() == QStringLiteral("Resume") &&
                velmora::test::WaitStopped(clients.front(), true);
      gaugeWhilePaused = p.Gauge1->value();
      now = 1110;  // a long pause
      p.btn_pause->click();
      continued = p.btn_pause->text() == QStringLiteral("Pause") &&
                  velmora::test::WaitStopped(clients.front(), false);
      now = 1120;
      // The client waits for this file before its second progress line.
      QFile(go).open(QIODevice::WriteOnly);
    }
  });
  press.start(10);
  convert(f, f.makeFile("clip.mp4"), f.files.path() + QStringLiteral("/out.mp4"), script);
  QVERIFY(stopped);
  QVERIFY(continued);
  // 30 of 180 s is 16.7 %, shown as 17 while paused.
  QCOMPARE(gaugeWhilePaused, 17);  // 30 of 180 seconds, rounded
  // 90 s of video in 20 s of work, not in 1020 s: 4.5×, 20 s left.
  QCOMPARE(p.label_estimate->text(), QStringLiteral("of 00:03:00.00 · 4.5× · 0:20 left"));
  QTRY_COMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text, QStringLiteral("The process completed successfully!"));
  // The next run starts with Pause again.
  p.clearProgress();
  // clearProgress sets the button back to "Pause".
  QCOMPARE(p.btn_pause->text(), QStringLiteral("Pause"));
}

void tst_Conversion::failedNewTargetKeepsThePartialOutput() {
  MainFixture f;
  const QString target = f.files.path() + QStringLiteral("/new.mkv");
  convert(f, f.makeFile("clip.mp4"), target,
          PrintCommand(ProgressLine("00:00:30.00")) + "write partial\nexit 1\n");
  QCOMPARE(f.dialogs.messages.size(), 1);
  // A target that did not exist before keeps the partial output after a failed run, and no other
  // file is left.
  QCOMPARE(ReadAll(target), QByteArray("partial"));
  QCOMPARE(Others(f.files.path(), {"clip.mp4", "new.mkv"}), QStringList());

  // A client that wrote nothing leaves no empty file behind.
  MainFixture g;
  const QString none = g.files.path() + QStringLiteral("/none.mkv");
  convert(g, g.makeFile("clip.mp4"), none, "print Unknown encoder\\n\nexit 1\n");
  // With nothing written there is no empty target either.
  QVERIFY(!QFile::exists(none));
  QCOMPARE(Others(g.files.path(), {"clip.mp4"}), QStringList());
}

void tst_Conversion::leftOverIsRemovedOnlyWhenItAppearedDuringTheRun() {
  MainFixture f;
  const QString leftover = f.files.path() + QStringLiteral("/qtrn.trf");
  const QString target = f.files.path() + QStringLiteral("/out.mp4");
  convert(f, f.makeFile("clip.mp4"), target,
          "create " + leftover.toUtf8() + "\n" + PrintCommand(ProgressLine("00:00:01.00")) +
              "write x\n");
  // The file created during the run is removed after it; QTRY waits for that, since it need not be
  // gone when the click returns.
  QTRY_VERIFY(!QFile::exists(leftover));

  // One that stood there before the run is not ours.
  f.makeFile("qtrn.trf", "someone else's");
  f.client.setScript(PrintCommand(ProgressLine("00:00:01.00")) + "write x\n");
  f.dialogs.saveAnswers.enqueue(f.files.path() + QStringLiteral("/out2.mp4"));
  f.control<QPushButton>("btn_clear")->click();
  // The second message is the second run's success.
  QTRY_COMPARE(f.dialogs.messages.size(), 2);
  f.waitForTheRunsEnd();
  // A file that was already there before the run keeps its content.
  QCOMPARE(ReadAll(leftover), QByteArray("someone else's"));
}

void tst_Conversion::errorInTheRunStillEndsItThenReachesTheReport() {
  MainFixture f;
  // Not a listed type, so the load does not read the duration; the run does.
  const QString source = f.makeFile("clip.3gp");
  // The probe's duration "00:x:00" cannot be parsed; it is stored at load and read only when the
  // conversion starts.
  f.client.setScript(PrintCommand(ProbeOutput(source, "00:x:00", 320, 240)));
  f.main().loadvideofile(source);
  QVERIFY(f.dialogs.messages.isEmpty());
  f.client.clearRuns();
  f.dialogs.saveAnswers.enqueue(f.files.path() + QStringLiteral("/out.mp4"));
  f.control<QPushButton>("btn_clear")->click();
  // No client runs and no progress dialog stays open: the failure comes before the start.
  QVERIFY(f.client.runs().isEmpty());  // it failed before the client started
  QVERIFY(!f.progress().isVisible());
  QCOMPARE(f.dialogs.messages.size(), 2);
  // First the error box with only the prefix, then the parse error as its own message, with the
  // application's name as caption.
  QCOMPARE(f.dialogs.messages.at(0).text,
           QStringLiteral("### ") + source + QStringLiteral(" ### \r"));
  QCOMPARE(f.dialogs.messages.at(1).text,
           QStringLiteral("'x' is not a valid floating point value"));
  QCOMPARE(f.dialogs.messages.at(1).caption, QStringLiteral("Velmora"));
  // The window remains usable after the failure.
  QVERIFY(f.main().isEnabled());
}

void tst_Conversion::realConversions_data() {
  QTest::addColumn<QString>("targetName");
  QTest::newRow("same type") << "out put.mp4";
  QTest::newRow("other type") << "out put.mkv";
}

void tst_Conversion::realConversions() {
  QFETCH(QString, targetName);
  MainFixture f;
  // These rows run the real ffmpeg program against the clip from initTestCase.
  f.client.useRealClient();
  f.main().loadvideofile(m_clip);
  QVERIFY(f.dialogs.messages.isEmpty());
  // End moves the brightness slider to its maximum, so the output must come out brighter.
  QTest::keyClick(f.control<TrackSlider>("ch_brightness"),
                  Qt::Key_End);  // brightness at its highest
  const QString target = f.files.path() + QLatin1Char('/') + targetName;
  f.dialogs.saveAnswers.enqueue(target);
  f.control<QPushButton>("btn_clear")->click();
  QTRY_COMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text, QStringLiteral("The process completed successfully!"));
  QCOMPARE(f.progress().Gauge1->value(), 100);

  int code = -1;
  const QByteArray probe = test::RunFfmpeg({QStringLiteral("-i"), target}, &code);
  // The duration must start "00:00:0", under ten seconds, and the output must contain a video
  // stream.
  QVERIFY2(probe.contains("Duration: 00:00:0"), probe.constData());
  QVERIFY(probe.contains("Video:"));
  const double before = test::MeanLuminanceOfFrame(m_clip, 1.0);
  const double after = test::MeanLuminanceOfFrame(target, 1.0);
  // The mean luminance of the frame at 1.0 s must rise by more than 20.
  QVERIFY2(after > before + 20, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
  // The source lives in m_clips, so the target is the only file expected in this folder.
  QCOMPARE(Others(f.files.path(), {targetName}), QStringList());
}

void tst_Conversion::realConversionToAFullDevice() {
  // The device itself, named directly: still the device afterwards. (A name
  // that links to it: tst_hostilenames' outputOnAFullDevice.)
  MainFixture f;
  f.client.useRealClient();
  f.main().loadvideofile(m_clip);
  f.dialogs.saveAnswers.enqueue(QStringLiteral("/dev/full"));
  // The device exists, so the replace question comes up and is answered yes.
  f.dialogs.confirmAnswers.enqueue(true);
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.messages.size(), 1);
  // The client's last line, as each version words it.
  const QStringList forms{
      QStringLiteral("/dev/full: Invalid argument"),                    // 5.1
      QStringLiteral("Error opening output files: Invalid argument")};  // 7.1, 9.0
  const QString last = f.dialogs.messages.last().text;
  const QString prefix = QStringLiteral("### ") + m_clip + QStringLiteral(" ### \r");
  // The text after the prefix must be exactly one of the listed forms of the client's last line.
  QVERIFY2(last.startsWith(prefix) && forms.contains(last.mid(prefix.size())), qPrintable(last));
  // /dev/full is still not a regular file: no output was moved over the device.
  QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
}

int main(int argc, char** argv) {
  // The Application object is created before any test builds a form, and resources are loaded
  // before qExec starts the tests.
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_Conversion test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_conversion.moc"
