// The boxes that report a failed client run keep their text and add the
// whole story behind "Show Details...": the client's words as a line for a
// terminal and everything it printed.

#include <QtTest>

#include <QPushButton>

#include "app/Application.h"
#include "client/ClientTranscript.h"
#include "client/ShellQuote.h"
#include "support/MainFixture.h"
#include "support/WidgetChecks.h"
#include "ui/FormSupport.h"
#include "ui/TrackSlider.h"

using namespace velmora;
using velmora::test::MainFixture;
using velmora::test::PrintCommand;

namespace {

// The line the details should give for the client's last run.
QByteArray ExpectedLine(const MainFixture& f) {
  // Builds the expected line by passing the fake client's path and the words of its last run
  // through ShellCommandLine, so the check follows that function's quoting instead of a
  // hand-written string.
  std::vector<std::string> words;
  for (const QByteArray& w : f.client.lastRun()) words.push_back(w.toStdString());
  return QByteArray::fromStdString(ShellCommandLine(f.client.clientPath().toStdString(), words));
}

}  // namespace

// Checks that each box reporting a failed client run keeps its own text and gains details, which
// hold the command line first and the printed output last; a box not caused by a run has no
// details.
class tst_FailureDetails : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Velmora")); }
  // Runs after every row, so a box or window left open fails the row that opened it.
  void cleanup() { velmora::test::VerifyNoWindowLeft(); }
  void eachClientBoxShowsTheRunBehindIt_data();
  void eachClientBoxShowsTheRunBehindIt();
  void boxesWithoutAClientRunHaveNoDetails();
};

void tst_FailureDetails::eachClientBoxShowsTheRunBehindIt_data() {
  QTest::addColumn<QString>("use");  // load, preview, conversion
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<QString>("text");        // the box's own text, after the source for a conversion
  QTest::addColumn<QByteArray>("printed");  // what the details hold of the output
  QTest::addColumn<bool>("cut");

  // The fake client turns the escaped "\\n" into a real line break, so "print Preview failed\\n"
  // prints "Preview failed" and a newline.
  const QByteArray cause = "[h264 @ 0x1] The cause, named a few lines up\\n";
  // The details are checked with endsWith, so the later rows still match even if the "[h264 @ 0x1]
  // " prefix stays in front of their cause line.
  QTest::newRow("load") << "load"
                        << "print " + cause + "\nprint Error opening input file\\n\nexit 1\n"
                        << "File load error! No duration!"
                        << QByteArray(
                               "[h264 @ 0x1] The cause, named a few lines up\n"
                               "Error opening input file\n")
                        << false;
  QTest::newRow("preview") << "preview"
                           << "print " + cause + "\nprint Preview failed\\n\nexit 1\n"
                           << "Preview error! Preview failed"
                           << QByteArray("The cause, named a few lines up\nPreview failed\n")
                           << false;
  QTest::newRow("conversion") << "conversion"
                              << "print " + cause + "\ndrain\nprint Conversion failed!\\n\nexit 1\n"
                              << "\rConversion failed!"
                              << QByteArray("The cause, named a few lines up\nConversion failed!\n")
                              << false;
  // The 400000 dots plus "\nthe last words\n" (1 + 14 + 1 bytes) make 400016 bytes, the figure the
  // header of a cut output names.
  QTest::newRow("conversion printing megabytes")
      << "conversion" << QByteArray("burst 400000 .\ndrain\nprint \\nthe last words\\n\nexit 1\n")
      << "\rthe last words" << QByteArray("....\nthe last words\n") << true;
}

void tst_FailureDetails::eachClientBoxShowsTheRunBehindIt() {
  QFETCH(QString, use);
  QFETCH(QByteArray, script);
  QFETCH(QString, text);
  QFETCH(QByteArray, printed);
  QFETCH(bool, cut);
  MainFixture f;
  const QString source = f.makeFile("it's a clip.mp4");
  // A load row fails on the first run. The other rows first load through a working fake, so the
  // failing script meets only the preview or the conversion.
  if (use == "load") {
    f.client.setScript(script);
    f.main().loadvideofile(source);
  } else {
    f.loadWithFake(source, "00:03:00.00");
    QVERIFY(f.dialogs.messages.isEmpty());
    f.client.setScript(script);
    if (use == "preview") {
      // Moving the position slider asks the client for a new preview frame.
      QTest::keyClick(f.control<TrackSlider>("slider"), Qt::Key_Right);
    } else {
      f.dialogs.saveAnswers.enqueue(f.files.path() + QStringLiteral("/out.mp4"));
      f.control<QPushButton>("btn_clear")->click();
      // The conversion box puts the source's path between "###" marks ahead of the client's last
      // words.
      text = QStringLiteral("### ") + source + QStringLiteral(" ### ") + text;
    }
  }
  QCOMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  QCOMPARE(m.text, text);  // unchanged by the details
  const QByteArray details = m.details.toUtf8();
  // On a mismatch, the first 2000 characters of the details are printed.
  QVERIFY2(details.startsWith("The client's command line:\n" + ExpectedLine(f) + "\n\n"),
           details.left(2000).constData());
  // The name "it's a clip.mp4" must appear shell-quoted, with its quote written as '\'': 'it'\''s
  // a clip.mp4'.
  QVERIFY(details.contains("'" + source.toUtf8().replace("'", "'\\''") + "'"));
  QVERIFY2(details.endsWith(printed), details.right(500).constData());
  QCOMPARE(details.contains("What it printed (the last 256 KiB of 400016 bytes):\n"), cut);
  // The kept 256 KiB plus at most 2000 bytes for the header and the command line.
  if (cut) QVERIFY(details.size() < 256 * 1024 + 2000);
}

void tst_FailureDetails::boxesWithoutAClientRunHaveNoDetails() {
  MainFixture f;
  // This box comes before any client run, so it has nothing to add as details.
  f.control<QPushButton>("btn_clear")->click();  // nothing loaded
  QCOMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text, QStringLiteral("Please load file at first!"));
  QVERIFY(f.dialogs.messages.first().details.isEmpty());
}

int main(int argc, char** argv) {
  // The test's own main builds the program's Application and loads its resources before the test
  // runs.
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_FailureDetails test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_failuredetails.moc"
