// The main window: its layout, the load by dialog and by drop, the busy
// state, the menu, F1 and the about box.

#include <QtTest>

#include <sys/stat.h>

#include <optional>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>
#include <QWindow>

#include "Version.h"
#include "app/Application.h"
#include "support/EnvScope.h"
#include "support/FifoWatch.h"
#include "support/MainFixture.h"
#include "support/WidgetChecks.h"
#include "ui/FormSupport.h"
#include "ui/ImageView.h"
#include "ui/TrackSlider.h"

using namespace velmora;
using namespace velmora::test;
using velmora::test::MainFixture;
using velmora::test::PrintCommand;
using velmora::test::ProbeOutput;

namespace {

// Builds a one-run script for the fake client: it prints one line ending in the quoted message,
// with no duration in it, and then exits with code 1. The failed-load test expects this script to
// end in "File load error! No duration!".
QByteArray FailingProbe() {
  return PrintCommand("/x/clip.mp4: Invalid data found when processing input\n") + "exit 1\n";
}

}  // namespace

// Each private slot is one test; a slot named X_data fills the rows that QTest feeds to X, so X
// runs once per row with a fresh fixture.
class tst_MainWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void commandLineFileLoadsAsADialogChoice_data();
  void commandLineFileLoadsAsADialogChoice();
  void openDialogStartsInTheDesktopsVideosFolder_data();
  void openDialogStartsInTheDesktopsVideosFolder();
  void controlsStandWhereTheyBelong_data();
  void controlsStandWhereTheyBelong();
  void windowFrameAndFonts();
  void menuCaptionsAndHiddenHelpItem();
  void optionsTabInTheirOrder();
  void positionSliderStartsAtItsDefaults();
  void openDialogOffersTheVideoTypes();
  void cancelledOpenDialogChangesNothing();
  void fileDialogsStartWhereTheUserWorks();
  void loadSizesTheSliderAndRendersOnce();
  void probeRetriedOnceWithoutAMessage();
  void probeFailingTwiceReportsTheSecondCode();
  void tinyDurationIsRefusedBySlider();
  void whatIsNoFileIsRefusedBeforeTheClient_data();
  void whatIsNoFileIsRefusedBeforeTheClient();
  void escCancelsALoadUnderWay_data();
  void escCancelsALoadUnderWay();
  void typeTest_data();
  void typeTest();
  void failedLoadAfterGoodOneForgetsTheFile();
  void unreadableDurationReachesTheDefaultReport();
  void longDurationIsHeldAtTheSliderEnd();
  void dropsLoadEachAcceptedFileInOrder();
  void dropOfOtherTypesIsSkippedSilently();
  void dropErrorEndsThatDrop();
  void dropsElsewhereAreNotAccepted();
  void f1OpensTheShippedHelpPage();
  void f1ShowsThePageItselfWhenTheDesktopCannot();
  void aboutBoxShowsNameYearAndCloses();
  void exitClosesTheWindow();
  void screenshot();
};

// The window title below is checked as this name plus the version, and several message captions
// are checked against the same word, so it is set once before any test runs.
void tst_MainWindow::initTestCase() {
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
}

// QTest calls this after every test function, and after every data row of a data-driven one, so a
// window left open by one row makes that row fail.
void tst_MainWindow::cleanup() {
  velmora::test::VerifyNoWindowLeft();
}

// Each geometry is relative to the widget's parent: the preview and the position slider are
// measured inside Panel1, the seven sliders, the check box and the default button inside
// GroupBox1.
void tst_MainWindow::controlsStandWhereTheyBelong_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("load button") << "btn_load" << QRect(10, 7, 159, 35);
  QTest::newRow("probe output box, one pixel wide") << "edit1" << QRect(415, 2, 1, 21);
  QTest::newRow("panel") << "Panel1" << QRect(6, 52, 657, 463);
  QTest::newRow("preview inside the panel") << "ImageEnView1" << QRect(2, 3, 644, 418);
  QTest::newRow("position slider inside the panel") << "slider" << QRect(3, 424, 643, 30);
  QTest::newRow("options group") << "GroupBox1" << QRect(667, 50, 345, 346);
  QTest::newRow("clear button") << "btn_clear" << QRect(782, 435, 122, 42);
  QTest::newRow("contrast") << "ch_contrast" << QRect(73, 27, 262, 26);
  QTest::newRow("brightness") << "ch_brightness" << QRect(73, 65, 262, 26);
  QTest::newRow("saturation") << "ch_saturation" << QRect(73, 97, 262, 26);
  QTest::newRow("gamma") << "ch_gamma" << QRect(73, 133, 262, 26);
  QTest::newRow("red") << "ch_red" << QRect(73, 168, 262, 26);
  QTest::newRow("green") << "ch_green" << QRect(73, 204, 262, 26);
  QTest::newRow("blue") << "ch_blue" << QRect(73, 237, 262, 26);
  QTest::newRow("sharpen box") << "ck_sharpen" << QRect(124, 273, 107, 12);
  QTest::newRow("default button") << "Button2" << QRect(129, 303, 95, 31);
}

void tst_MainWindow::controlsStandWhereTheyBelong() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  MainFixture f;
  // Lookup is by object name anywhere under the main window, so a renamed control fails here with
  // its name as the message.
  auto* w = f.main().findChild<QWidget*>(name);
  QVERIFY2(w != nullptr, qPrintable(name));
  QCOMPARE(w->geometry(), geometry);
}

void tst_MainWindow::windowFrameAndFonts() {
  MainFixture f;
  Tmain& m = f.main();
  // kVersion is appended after one space, so the title reads as the application name, a space,
  // then the version.
  QCOMPARE(m.windowTitle(), QStringLiteral("Velmora ") + QLatin1String(kVersion));
  // Only the central widget is measured; the menu bar and frame add to the window's outer size.
  QCOMPARE(m.centralWidget()->size(), QSize(1016, 524));
  QVERIFY(!(m.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(m.windowFlags() & Qt::WindowMinimizeButtonHint);
  QCOMPARE(m.minimumSize(), m.maximumSize());  // the user cannot resize it
  QCOMPARE(Control<QLabel>(m, "label_loadedfile")->pos(), QPoint(177, 9));
  QVERIFY(Control<QLabel>(m, "label_loadedfile")->wordWrap());
  QCOMPARE(Control<QPushButton>(m, "btn_load")->text(), QStringLiteral("Load Video File..."));
  QCOMPARE(Control<QPushButton>(m, "btn_clear")->text(), QStringLiteral("Clear"));
  QCOMPARE(Control<QPushButton>(m, "btn_load")->font().family(), QStringLiteral("Verdana"));
  QCOMPARE(Control<QPushButton>(m, "btn_load")->font().pointSize(), 8);
  QCOMPARE(Control<QGroupBox>(m, "GroupBox1")->title(), QStringLiteral("Clearness Options"));
  QVERIFY(Control<QGroupBox>(m, "GroupBox1")->font().bold());
  QCOMPARE(Control<QCheckBox>(m, "ck_sharpen")->text(), QStringLiteral("Sharpen video"));
  QCOMPARE(Control<QCheckBox>(m, "ck_sharpen")->font().pixelSize(), 11);
  QVERIFY(!Control<QCheckBox>(m, "ck_sharpen")->font().bold());
  QCOMPARE(Control<QPushButton>(m, "Button2")->text(), QStringLiteral("Default Option"));
  // Each label only has to carry one of these texts; the loop does not tie a text to a label or
  // check their order.
  const QStringList labels{"Contrast", "Brightness", "Saturation", "Gamma", "Red", "Green", "Blue"};
  for (QLabel* l :
       {Control<QLabel>(m, "Label2"), Control<QLabel>(m, "Label3"), Control<QLabel>(m, "Label4"),
        Control<QLabel>(m, "Label5"), Control<QLabel>(m, "Label6"), Control<QLabel>(m, "Label7"),
        Control<QLabel>(m, "Label8")}) {
    QCOMPARE(l->x(), 8);
    QVERIFY(labels.contains(l->text()));
  }
  QVERIFY(Control<QLabel>(m, "label_loadedfile")->text().isEmpty());
}

void tst_MainWindow::menuCaptionsAndHiddenHelpItem() {
  MainFixture f;
  Tmain& m = f.main();
  // The spaces around each title are part of the expected caption.
  QCOMPARE(Control<QMenu>(m, "File1")->title(), QStringLiteral(" File "));
  QCOMPARE(Control<QMenu>(m, "Help1")->title(), QStringLiteral(" Help "));
  QStringList file;
  for (QAction* a : Control<QMenu>(m, "File1")->actions())
    file << (a->isSeparator() ? "-" : a->text());
  QCOMPARE(file, (QStringList{"Load Video File", "Clear Video", "-", "Exit"}));
  QStringList help;
  for (QAction* a : Control<QMenu>(m, "Help1")->actions())
    help << (a->isSeparator() ? "-" : a->text());
  QCOMPARE(help, (QStringList{"-", "-", "About"}));  // "Help Contents " is not listed
  // The item is absent from the Help menu's list yet carries F1, and the F1 tests reach it by
  // pressing F1 on the window, not through the menu.
  QCOMPARE(Control<QAction>(m, "HelpContents1")->text(), QStringLiteral("Help Contents "));
  QCOMPARE(Control<QAction>(m, "HelpContents1")->shortcut(), QKeySequence(Qt::Key_F1));
}

void tst_MainWindow::optionsTabInTheirOrder() {
  MainFixture f;
  Tmain& m = f.main();
  // Keyboard focus only moves in an active window, so the window is shown and activated before any
  // Tab is sent.
  f.main().show();
  SetActiveWindow(&m);
  QVERIFY(QTest::qWaitForWindowActive(&m));
  const QList<QWidget*> expected{
      Control<QCheckBox>(m, "ck_sharpen"),      Control<QPushButton>(m, "Button2"),
      Control<TrackSlider>(m, "ch_contrast"),   Control<TrackSlider>(m, "ch_brightness"),
      Control<TrackSlider>(m, "ch_saturation"), Control<TrackSlider>(m, "ch_gamma"),
      Control<TrackSlider>(m, "ch_red"),        Control<TrackSlider>(m, "ch_green"),
      Control<TrackSlider>(m, "ch_blue")};
  // The walk starts at the sharpen box; each Tab goes to whatever widget has focus at that moment,
  // so eight presses visit nine widgets.
  Control<QCheckBox>(m, "ck_sharpen")->setFocus();
  QList<QWidget*> seen{QApplication::focusWidget()};
  for (int i = 1; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen << QApplication::focusWidget();
  }
  QCOMPARE(seen, expected);
}

void tst_MainWindow::positionSliderStartsAtItsDefaults() {
  MainFixture f;
  // The slider starts at 0..100; a load resizes it to the clip's length in hundredths of a second,
  // and a refused duration leaves this range as it is.
  QCOMPARE(f.control<TrackSlider>("slider")->minimum(), 0);
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), 100);
  QCOMPARE(f.control<TrackSlider>("slider")->value(), 0);
  // The start value and lower bound of these sliders are checked as they stand; 300 and 10 are not
  // explained further here.
  QCOMPARE(f.control<TrackSlider>("ch_contrast")->value(), 300);
  QCOMPARE(f.control<TrackSlider>("ch_gamma")->minimum(), 10);
}

void tst_MainWindow::openDialogOffersTheVideoTypes() {
  MainFixture f;
  // An earlier choice is not offered again.
  f.dialogs.openAnswers.enqueue(f.makeFile("earlier choice.mp4"));
  // This first dialog is answered with a file; the menu command below gets no answer, so the fake
  // cancels it, and it must still show an empty file name.
  f.control<QPushButton>("btn_load")->click();
  // The menu item is the same command.
  f.control<QAction>("Open1")->trigger();
  QCOMPARE(f.dialogs.openDialogs.size(), 2);
  for (const FileDialogState& shown : f.dialogs.openDialogs) {
    // The filter uses a "caption|patterns|" form: extensions in upper case, separated by
    // semicolons, with a trailing semicolon before the last bar.
    QCOMPARE(
        shown.filter,
        QStringLiteral("Video Files|*.AVI;*.MPG;*.MPEG;*.WMV;*.MP4;*.M4V;*.FLV;*.MKV;*.WEBM;*.MOV;"
                       "*.VOB;*.ASF;*.TS;*.MTS;|"));
    QVERIFY(shown.fileName.isEmpty());
  }
}

void tst_MainWindow::commandLineFileLoadsAsADialogChoice_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("a video") << "good";
  QTest::newRow("no such file") << "missing";
  QTest::newRow("not a video") << "bad";
}

void tst_MainWindow::commandLineFileLoadsAsADialogChoice() {
  QFETCH(QString, kind);
  // The same file, once from the open dialog, once from the command line:
  // the same messages, the same file loaded, the same next dialog folder.
  QList<QStringList> said;
  QList<QString> loaded;  // with the test's folder as <dir>
  QList<QString> nextFolder;
  // Two fixtures in turn, one for each route; their results are kept in the three lists and
  // compared only after both runs.
  for (const bool fromCommandLine : {false, true}) {
    MainFixture f;
    const QString path =
        kind == "missing" ? f.files.path() + QStringLiteral("/gone.mp4") : f.makeFile("clip.mp4");
    // Only the good case gets a two-run script: run 1 prints the probe output and still exits with
    // 1, which the load must accept; run 2 copies a frame bitmap as the rendered picture. The
    // missing and bad cases share the failing probe.
    f.client.setScript(
        kind == "good" ? "--- run 1\n" + PrintCommand(ProbeOutput(path, "00:01:23.45", 320, 240)) +
                             "exit 1\n--- run 2\ncopy " + f.frameBitmap().toUtf8() + "\n"
                       : FailingProbe());
    if (fromCommandLine) {
      f.main().openFromCommandLine(path);
    } else {
      f.dialogs.openAnswers.enqueue(path);
      f.control<QPushButton>("btn_load")->click();
    }
    QStringList texts;
    for (const auto& m : f.dialogs.messages)
      texts << QString(m.text + QLatin1Char('|') + m.caption).replace(f.files.path(), "<dir>");
    said << texts;
    loaded << QString::fromStdString(f.main().mediaInfo().FileName).replace(f.files.path(), "<dir>");
    // No answer is queued for this click, so the dialog is cancelled; it is opened only to record
    // the folder it starts in, which the next line checks is the test folder for all three kinds,
    // including the file that does not exist.
    f.control<QPushButton>("btn_load")->click();
    nextFolder << f.dialogs.openDialogs.last().folder;
    QCOMPARE(nextFolder.last(), f.files.path());
  }
  // The command-line route must give the same messages and the same loaded file as the dialog
  // route; then a good file must be loaded and raise no message, and the other two kinds must load
  // nothing and raise at least one.
  QCOMPARE(said[1], said[0]);
  QCOMPARE(loaded[1], loaded[0]);
  QCOMPARE(loaded[0].isEmpty(), kind != "good");
  QCOMPARE(said[0].isEmpty(), kind == "good");
}

void tst_MainWindow::openDialogStartsInTheDesktopsVideosFolder_data() {
  QTest::addColumn<QString>("userDirs");  // the file's text; "fifo" for a FIFO; none when empty
  QTest::addColumn<bool>("homeVideos");   // whether ~/Videos exists
  QTest::addColumn<QString>("expected");  // under the scratch home
  // A Films folder is made in every row, so only the user-dirs file that names it can send the
  // dialog there.
  QTest::newRow("the file names it") << "XDG_VIDEOS_DIR=\"$HOME/Films\"\n" << true << "/Films";
  QTest::newRow("no file: ~/Videos") << "" << true << "/Videos";
  QTest::newRow("the file names none: ~/Videos") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                                                 << true << "/Videos";
  // An empty expected value means the dialog starts in the scratch home folder itself.
  QTest::newRow("no folder at all: home") << "" << false << "";
  // Opening a FIFO for reading blocks until a writer opens it, so a window that opened this path
  // to read it would hang; the row passes only if it falls back without waiting.
  QTest::newRow("a FIFO is not waited on: ~/Videos") << "fifo" << true << "/Videos";
  QTest::newRow("a FIFO, no ~/Videos: home") << "fifo" << false << "";
}

void tst_MainWindow::openDialogStartsInTheDesktopsVideosFolder() {
  QFETCH(QString, userDirs);
  QFETCH(bool, homeVideos);
  QFETCH(QString, expected);
  MainFixture f;
  QTemporaryDir home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Films")));
  if (homeVideos) QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Videos")));
  const QString dirsPath = home.path() + QStringLiteral("/.config/user-dirs.dirs");
  // Held in an optional so the FIFO exists only in the fifo rows and is removed with the optional
  // at the end of the test.
  std::optional<test::FifoWatch> fifo;
  if (userDirs == QStringLiteral("fifo")) {
    fifo.emplace(dirsPath.toStdString());
    QVERIFY(fifo->made());
  } else if (!userDirs.isEmpty()) {
    QFile dirs(dirsPath);
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(userDirs.toUtf8());
  }
  // HOME is pointed at the scratch folder, and the two XDG variables are given nullptr, so the
  // lookup is steered by the files made above.
  const EnvScope homeScope("HOME", home.path().toUtf8().constData());
  const EnvScope config("XDG_CONFIG_HOME", nullptr);
  const EnvScope env("XDG_VIDEOS_DIR", nullptr);

  f.control<QPushButton>("btn_load")->click();
  QCOMPARE(f.dialogs.openDialogs.size(), 1);
  QCOMPARE(f.dialogs.openDialogs.first().folder, home.path() + expected);
  // Checked only when a FIFO was made; in the other rows the optional stays empty.
  if (fifo) QVERIFY(!fifo->readerWaited());  // the window never waited for a writer
}

void tst_MainWindow::fileDialogsStartWhereTheUserWorks() {
  MainFixture f;
  QTemporaryDir home;
  const QString videos = home.path() + QStringLiteral("/Films");
  QVERIFY(QDir().mkpath(videos));
  QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/.config")));
  QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
  QVERIFY(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  dirs.close();
  const EnvScope homeScope("HOME", home.path().toUtf8().constData());
  const EnvScope config("XDG_CONFIG_HOME", nullptr);
  const QString elsewhere = f.files.path() + QStringLiteral("/elsewhere");
  QVERIFY(QDir().mkpath(elsewhere));

  // The first open dialog starts in the Videos folder, also when it was cancelled.
  f.control<QPushButton>("btn_load")->click();
  f.control<QPushButton>("btn_load")->click();
  // Then in the folder of the file chosen, even when the load failed.
  const QString source = f.makeFile("clip.mp4");
  f.client.setScript(FailingProbe());
  f.dialogs.openAnswers.enqueue(source);
  f.control<QPushButton>("btn_load")->click();
  f.control<QPushButton>("btn_load")->click();
  // Four dialogs: two cancelled, one answered with a file whose probe fails, and one more; only
  // the last shows that the folder follows the chosen file even after the failed load.
  QCOMPARE(f.dialogs.openDialogs.size(), 4);
  QCOMPARE(f.dialogs.openDialogs.at(0).folder, videos);
  QCOMPARE(f.dialogs.openDialogs.at(1).folder, videos);
  QCOMPARE(f.dialogs.openDialogs.at(3).folder, f.files.path());

  // The save dialog starts beside the source, then where the user last saved.
  f.loadWithFake(source);
  // The conversion started after the save choice exits with 1 at once and produces one message;
  // the second Clear gets no queued answer, so it only records its start folder.
  f.client.setScript("exit 1\n");
  f.dialogs.saveAnswers.enqueue(elsewhere + QStringLiteral("/out.mkv"));
  f.control<QPushButton>("btn_clear")->click();
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.saveDialogs.size(), 2);
  QCOMPARE(f.dialogs.saveDialogs.at(0).folder, f.files.path());
  QCOMPARE(f.dialogs.saveDialogs.at(1).folder, elsewhere);
  // The second dialog starts in the folder last saved to but does not offer the earlier file name
  // again.
  QVERIFY(f.dialogs.saveDialogs.at(1).fileName.isEmpty());
  // Another source leaves the save dialog where the user saved.
  const QString second = f.makeFile("second.mp4");
  // Old runs and the script are dropped so this load starts from run 1; the probe again exits with
  // 1 after its output.
  f.client.clearRuns();
  f.client.setScript("--- run 1\n" + PrintCommand(ProbeOutput(second, "00:01:23.45", 1280, 720)) +
                     "exit 1\n--- run 2\ncopy " + f.frameBitmap().toUtf8() + "\n");
  f.dialogs.openAnswers.enqueue(second);
  f.control<QPushButton>("btn_load")->click();
  QCOMPARE(f.dialogs.messages.size(), 2);  // the failed load and conversion, no more
  // A new source must not pull the save dialog back beside it once the user has saved somewhere
  // else.
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.saveDialogs.size(), 3);
  QCOMPARE(f.dialogs.saveDialogs.last().folder, elsewhere);
}

void tst_MainWindow::cancelledOpenDialogChangesNothing() {
  MainFixture f;
  f.control<QPushButton>("btn_load")->click();  // the fake answers Cancel
  QVERIFY(f.client.runs().isEmpty());
  QVERIFY(f.dialogs.messages.isEmpty());
  QVERIFY(f.main().mediaInfo().FileName.empty());
}

void tst_MainWindow::loadSizesTheSliderAndRendersOnce() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  f.client.setScript("--- run 1\n" + PrintCommand(ProbeOutput(clip, "00:01:02.03", 1280, 720)) +
                     "--- run 2\ncopy " + f.frameBitmap().toUtf8() + "\n");
  f.dialogs.openAnswers.enqueue(clip);
  f.control<QPushButton>("btn_load")->click();

  QVERIFY(f.dialogs.messages.isEmpty());
  QCOMPARE(QString::fromStdString(f.main().mediaInfo().FileName), clip);
  QCOMPARE(f.control<QLabel>("label_loadedfile")->text(), clip);
  // The slider counts hundredths of a second: 00:01:02.03 is 62.03 s, which gives 6203.
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), 6203);
  // The load moves the slider to the middle with integer halving: 6203 / 2 = 3101.
  QCOMPARE(f.control<TrackSlider>("slider")->value(), 3101);
  const QList<QList<QByteArray>> runs = f.client.runs();
  QCOMPARE(runs.size(), 2);  // one probe, one render
  QCOMPARE(runs.at(0), (QList<QByteArray>{"-i", clip.toUtf8()}));
  // The render seeks to the slider value written back as a time: 3101 hundredths is 31.01 s,
  // "00:00:31.01".
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:00:31.01"));
  // The raw probe output is put into the one-pixel-wide edit box, so its text holds the duration
  // line.
  QVERIFY(f.control<QLineEdit>("edit1")->text().contains(QStringLiteral("Duration: 00:01:02.03")));
  QVERIFY(f.main().isEnabled());
  // After a finished load the window is enabled again and the busy cursor is gone.
  QVERIFY(HasDefaultCursor(f.main()));
}

void tst_MainWindow::probeRetriedOnceWithoutAMessage() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  // Run 1 fails exactly as FailingProbe does, run 2 probes well, run 3 renders: three runs in all
  // and no message, so the first failure stays silent and is tried once more.
  f.client.setScript("--- run 1\n" + FailingProbe() + "--- run 2\n" +
                     PrintCommand(ProbeOutput(clip, "00:00:10.00", 640, 480)) + "--- run 3\ncopy " +
                     f.frameBitmap().toUtf8() + "\n");
  // The load is called directly, bypassing the open dialog, so no dialog is counted.
  f.main().loadvideofile(clip);
  QVERIFY(f.dialogs.messages.isEmpty());
  QCOMPARE(QString::fromStdString(f.main().mediaInfo().FileName), clip);
  QCOMPARE(f.client.runs().size(), 3);
}

void tst_MainWindow::probeFailingTwiceReportsTheSecondCode() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  // The first run fails on its output, the second cannot even start.
  f.client.setScript("--- run 1\n" + FailingProbe());
  bool busyDuringMessage = false;
  f.dialogs.onMessage = [&](const test::FakeDialogs::Message&) {
    // Sampled when the message is raised, so it shows the window state while the error is on
    // screen, not after.
    busyDuringMessage = !f.main().isEnabled() && f.main().cursor().shape() == Qt::BusyCursor;
  };
  // Remove the client once the first probe has run: from the pump inside it.
  QTimer::singleShot(0, [&] { f.client.removeClient(); });
  f.main().loadvideofile(clip);

  QCOMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  // The text is compared exactly as the load reports it when the second attempt cannot start; it
  // replaces the first run's "No duration!", and the caption stays empty.
  QCOMPARE(m.text, QStringLiteral("File load error! 012"));
  QCOMPARE(m.caption, QString());
  QCOMPARE(m.icon, MessageIcon::Error);
  QCOMPARE(m.owner.data(), &f.main());
  QVERIFY(busyDuringMessage);
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));
  QVERIFY(f.main().mediaInfo().FileName.empty());
  QVERIFY(f.control<QLabel>("label_loadedfile")->text().isEmpty());
}

void tst_MainWindow::whatIsNoFileIsRefusedBeforeTheClient_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");  // after "File load error! ", before the path
  QTest::newRow("a FIFO") << "fifo"
                          << "This is a named pipe (FIFO), not a video file: ";
  QTest::newRow("a folder") << "folder"
                            << "This is a folder, not a video file: ";
  QTest::newRow("a device") << "device"
                            << "This is a device, not a video file: ";
  QTest::newRow("nothing") << "missing"
                           << "There is no file of that name: ";
}

void tst_MainWindow::whatIsNoFileIsRefusedBeforeTheClient() {
  QFETCH(QString, kind);
  QFETCH(QString, text);
  MainFixture f;
  const QString good = f.makeFile("good.mp4");
  f.loadWithFake(good);
  QString path = f.files.path() + QStringLiteral("/video.mp4");
  // mkfifo returns 0 on success; the folder row takes up the name itself, the device row uses
  // /dev/null, and the missing row leaves the path unmade.
  if (kind == QStringLiteral("fifo"))
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  else if (kind == QStringLiteral("folder"))
    QVERIFY(QDir(f.files.path()).mkdir(QStringLiteral("video.mp4")));
  else if (kind == QStringLiteral("device"))
    path = QStringLiteral("/dev/null");
  f.client.clearRuns();
  // A client that got the path would wait (on a FIFO, for a writer).
  f.client.setScript("hang\n");
  bool busyDuringMessage = false;
  f.dialogs.onMessage = [&](const test::FakeDialogs::Message&) {
    busyDuringMessage = !f.main().isEnabled();
  };
  f.main().loadvideofile(path);
  // No run at all: the check is on the path itself, before any client is started.
  QVERIFY(f.client.runs().isEmpty());
  QCOMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  // The reason sits between the fixed prefix and the path, and each row's reason ends with ": ".
  QCOMPARE(m.text, QStringLiteral("File load error! ") + text + path);
  QCOMPARE(m.caption, QString());
  QCOMPARE(m.icon, MessageIcon::Error);
  QCOMPARE(m.owner.data(), &f.main());
  QVERIFY(busyDuringMessage);
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));
  // A failed load: nothing is loaded, the window keeps what it showed.
  QVERIFY(f.main().mediaInfo().FileName.empty());
  // The label keeps the earlier good file even though the stored file name was cleared.
  QCOMPARE(f.control<QLabel>("label_loadedfile")->text(), good);
}

void tst_MainWindow::escCancelsALoadUnderWay_data() {
  QTest::addColumn<bool>("dropped");  // two files dropped, else one loaded
  QTest::newRow("a load") << false;
  QTest::newRow("the first of two dropped files: the drop stops") << true;
}

void tst_MainWindow::escCancelsALoadUnderWay() {
  QFETCH(bool, dropped);
  MainFixture f;
  const QString good = f.makeFile("good.mp4");
  f.loadWithFake(good);
  f.client.clearRuns();
  // A probe that never answers (a stalled mount, say); one that would load
  // the second file.
  const QString second = f.makeFile("second.mp4");
  f.client.setScript("--- run 1\nhang\n--- run 2\n" +
                     PrintCommand(ProbeOutput(second, "00:00:10.00", 640, 480)));
  // The timer polls every 10 ms until a child process exists, so Esc is sent only while the
  // stalled probe is actually running.
  QTimer press;
  bool pressed = false;
  connect(&press, &QTimer::timeout, [&] {
    // Before the probe starts there is nothing to cancel, so the tick does nothing and the timer
    // keeps running.
    if (velmora::test::ChildProcesses().empty()) return;
    press.stop();
    // Recorded before the key press: Esc must reach a window that is still disabled by the load,
    // which is why the key is sent to the main window directly.
    pressed = !f.main().isEnabled();  // the load keeps the window disabled
    QTest::keyClick(&f.main(), Qt::Key_Escape);
  });
  press.start(10);
  if (dropped)
    DropFiles(f.control<ImageView>("ImageEnView1"), {f.makeFile("stalled.mp4"), second});
  else
    f.main().loadvideofile(f.makeFile("stalled.mp4"));
  QVERIFY(pressed);
  // Ended without a word, and not tried a second time.
  QVERIFY(f.dialogs.messages.isEmpty());
  // Run 2 would load the second file; it never runs, whether through a retry of the cancelled
  // probe or through the next file of the drop.
  QCOMPARE(f.client.runs().size(), 1);
  // The hung child must be gone after the cancel, not left behind.
  QVERIFY(velmora::test::ChildProcesses().empty());
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));
  QVERIFY(f.main().mediaInfo().FileName.empty());
  QCOMPARE(f.control<QLabel>("label_loadedfile")->text(), good);

  // Esc at any other time cancels nothing: the next load goes through.
  QTest::keyClick(&f.main(), Qt::Key_Escape);
  f.loadWithFake(good);
  QCOMPARE(QString::fromStdString(f.main().mediaInfo().FileName), good);
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_MainWindow::tinyDurationIsRefusedBySlider() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  // 0.004 s in hundredths rounds down to 0, and a slider of 0..0 is not set.
  f.loadWithFake(clip, "00:00:00.004");
  QCOMPARE(f.control<TrackSlider>("slider")->minimum(), 0);
  // The start range of 0..100 stays, and the value goes to its middle, 50.
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), 100);  // a maximum of 0 is refused
  QCOMPARE(f.control<TrackSlider>("slider")->value(), 50);
  // The seek is the slider value as a time: 50 hundredths, "00:00:00.50", which here is later than
  // the clip's own length.
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:00:00.50"));
}

void tst_MainWindow::typeTest_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("rendered");
  QTest::newRow("listed type") << "clip.mkv" << true;
  QTest::newRow("upper case") << "CLIP.MOV" << true;
  // The extension only has to be the start of a listed type: "mp" starts "MP4" and "MPG", and "we"
  // starts "WEBM".
  QTest::newRow("prefix of a listed type") << "clip.mp" << true;
  QTest::newRow("another prefix") << "clip.we" << true;
  // A file of another type is still loaded and probed, but no frame is rendered and the slider
  // keeps its start range.
  QTest::newRow("not listed") << "song.mp3" << false;
  QTest::newRow("no extension") << "clip" << false;
}

void tst_MainWindow::typeTest() {
  QFETCH(QString, name);
  QFETCH(bool, rendered);
  MainFixture f;
  const QString clip = f.makeFile(name);
  f.loadWithFake(clip);
  // Loaded either way: the label shows it.
  QCOMPARE(f.control<QLabel>("label_loadedfile")->text(), clip);
  // Two runs are a probe and a render; one run means the render was skipped.
  QCOMPARE(f.client.runs().size(), rendered ? 2 : 1);
  // 8345 is the length loadWithFake's default probe gives in hundredths; 100 is the untouched
  // start maximum.
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), rendered ? 8345 : 100);
}

void tst_MainWindow::failedLoadAfterGoodOneForgetsTheFile() {
  MainFixture f;
  const QString good = f.makeFile("good.mp4");
  f.loadWithFake(good);
  // The frame from the good load is kept so the failed load can be shown to leave the picture as
  // it was.
  const QImage frame = f.control<ImageView>("ImageEnView1")->image();
  QVERIFY(!frame.isNull());

  f.client.clearRuns();
  f.client.setScript(FailingProbe());
  f.main().loadvideofile(f.makeFile("bad.mp4"));
  // FailingProbe's output has no duration, which gives this message.
  QCOMPARE(f.dialogs.messages.last().text, QStringLiteral("File load error! No duration!"));
  QVERIFY(f.main().mediaInfo().FileName.empty());
  // Only the stored file name is cleared; the label, the slider range and the picture still show
  // the good file.
  QCOMPARE(f.control<QLabel>("label_loadedfile")->text(), good);
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), 8345);
  QCOMPARE(f.control<ImageView>("ImageEnView1")->image(), frame);

  // With no stored file name, Clear refuses as though nothing had ever been loaded.
  f.control<QPushButton>("btn_clear")->click();
  QCOMPARE(f.dialogs.messages.last().text, QStringLiteral("Please load file at first!"));
}

void tst_MainWindow::unreadableDurationReachesTheDefaultReport() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  bool enabledDuringReport = false;
  f.dialogs.onMessage = [&](const test::FakeDialogs::Message&) {
    enabledDuringReport = f.main().isEnabled();
  };
  // A single run whose duration field is not a number; without a second section there is no render
  // run.
  f.client.setScript(PrintCommand(ProbeOutput(clip, "00:about:00", 1280, 720)));
  f.dialogs.openAnswers.enqueue(clip);
  f.control<QPushButton>("btn_load")->click();
  QCOMPARE(f.dialogs.messages.size(), 1);
  // This report comes from the conversion of the text to a number, not from the load's own "File
  // load error!" messages, and it carries the application name as caption.
  QCOMPARE(f.dialogs.messages.first().text,
           QStringLiteral("'about' is not a valid floating point value"));
  QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Velmora"));
  QCOMPARE(f.dialogs.messages.first().icon, MessageIcon::Error);
  // Unlike the load errors above, this report is shown after the window is enabled again.
  QVERIFY(enabledDuringReport);
  // The file name was stored before the duration failed, so the file counts as loaded while the
  // slider keeps 0..100.
  QCOMPARE(QString::fromStdString(f.main().mediaInfo().FileName), clip);
  QCOMPARE(f.control<QLabel>("label_loadedfile")->text(), clip);
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), 100);
  QCOMPARE(f.client.runs().size(), 1);
}

void tst_MainWindow::longDurationIsHeldAtTheSliderEnd() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  // 9999999 hours is 9999999 × 3600 × 100 hundredths, about 3.6 × 10^12, far above the int range
  // of the slider.
  f.loadWithFake(clip, "9999999:00:00.00");
  // The maximum is held at INT_MAX instead of wrapping round, and the value is its integer half.
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), std::numeric_limits<int>::max());
  QCOMPARE(f.control<TrackSlider>("slider")->value(), std::numeric_limits<int>::max() / 2);
}

void tst_MainWindow::dropsLoadEachAcceptedFileInOrder() {
  MainFixture f;
  const QString first = f.makeFile("first.mp4");
  const QString skipped = f.makeFile("notes.txt");
  // A 190-character name with ".mkv" checks that the long path reaches the client in full.
  const QString second = f.makeFile(QString(190, QLatin1Char('l')) + QStringLiteral(".mkv"));
  f.client.setScript("--- run 1\n" + PrintCommand(ProbeOutput(first, "00:00:10.00", 640, 480)) +
                     "--- run 2\ncopy " + f.frameBitmap().toUtf8() + "\n--- run 3\n" +
                     PrintCommand(ProbeOutput(second, "00:00:20.00", 640, 480)) +
                     "--- run 4\ncopy " + f.frameBitmap().toUtf8() + "\n");
  // The .txt file is skipped without a run or a message; each of the other two gets a probe and a
  // render, in the order dropped.
  DropFiles(f.control<ImageView>("ImageEnView1"), {first, skipped, second});

  const QList<QList<QByteArray>> runs = f.client.runs();
  QCOMPARE(runs.size(), 4);
  QCOMPARE(runs.at(0).last(), first.toUtf8());
  QCOMPARE(runs.at(2).last(), second.toUtf8());  // the full long path
  QCOMPARE(QString::fromStdString(f.main().mediaInfo().FileName), second);
  // The last file dropped is the one left loaded: 00:00:20.00 gives 2000 hundredths.
  QCOMPARE(f.control<TrackSlider>("slider")->maximum(), 2000);
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_MainWindow::dropOfOtherTypesIsSkippedSilently() {
  MainFixture f;
  DropFiles(f.control<ImageView>("ImageEnView1"), {f.makeFile("song.mp3"), f.makeFile("README")});
  QVERIFY(f.client.runs().isEmpty());
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_MainWindow::dropErrorEndsThatDrop() {
  MainFixture f;
  const QString first = f.makeFile("first.mp4");
  const QString second = f.makeFile("second.mp4");
  // The first file loads but its duration does not read: the drop ends there,
  // and the error is reported rather than swallowed.
  f.client.setScript(PrintCommand(ProbeOutput(first, "N/A:x", 640, 480)));
  DropFiles(f.control<ImageView>("ImageEnView1"), {first, second});
  QCOMPARE(f.client.runs().size(), 1);
  // One message with the application's caption: the report itself, not a "File load error!"
  // message.
  QCOMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Velmora"));
  QVERIFY(f.main().isEnabled());
}

void tst_MainWindow::dropsElsewhereAreNotAccepted() {
  // A drag as the desktop brings it: to the window, which finds the widget
  // under the pointer. Only over the preview is it taken, wherever it enters;
  // which widgets report acceptDrops() differs between Qt releases.
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  QWindow* window = f.main().windowHandle();
  QVERIFY(window != nullptr);
  const ImageView* preview = f.control<ImageView>("ImageEnView1");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(clip)});
  int over = 0;
  int elsewhere = 0;
  // The whole window is sampled on a 12-pixel grid, menu bar and frame included, so every control
  // is crossed at least once.
  for (int y = 0; y < f.main().height(); y += 12)
    for (int x = 0; x < f.main().width(); x += 12) {
      const QPoint at(x, y);
      const QWidget* under = f.main().childAt(at);
      const bool onPreview = under != nullptr && (under == preview || preview->isAncestorOf(under));
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      // Sent to the QWindow, as a drag from the desktop arrives; Qt then finds the widget under
      // the point.
      QCoreApplication::sendEvent(window, &enter);
      QDragLeaveEvent leave;
      // Each enter is followed by a leave so that no drag state carries over to the next point.
      QCoreApplication::sendEvent(window, &leave);
      QVERIFY2(enter.isAccepted() == onPreview,
               qPrintable(QStringLiteral("%1,%2 over %3")
                              .arg(x)
                              .arg(y)
                              .arg(under != nullptr ? under->objectName() : QStringLiteral("-"))));
      // Counts both kinds of point so the final check proves that both acceptance and refusal were
      // seen.
      ++(onPreview ? over : elsewhere);
    }
  QVERIFY(over > 0 && elsewhere > 0);
  // Dropped straight onto the group box, so no file may be loaded from it.
  DropFiles(f.control<QGroupBox>("GroupBox1"), {clip});
  QVERIFY(f.client.runs().isEmpty());
}

void tst_MainWindow::f1OpensTheShippedHelpPage() {
  MainFixture f;
  f.main().show();
  SetActiveWindow(&f.main());
  QVERIFY(QTest::qWaitForWindowActive(&f.main()));
  QTest::keyClick(&f.main(), Qt::Key_F1);
  // The fake records each URL handed to the desktop, so one F1 press must give exactly one
  // request.
  QCOMPARE(f.dialogs.openedUrls.size(), 1);
  const QUrl url = f.dialogs.openedUrls.first();
  QVERIFY(url.isLocalFile());
  QVERIFY2(QFile::exists(url.toLocalFile()), qPrintable(url.toString()));
  QFile page(url.toLocalFile());
  QVERIFY(page.open(QIODevice::ReadOnly));
  // The page must exist on disk and name the application, not just be some local path.
  QVERIFY(page.readAll().contains("Velmora"));
}

void tst_MainWindow::f1ShowsThePageItselfWhenTheDesktopCannot() {
  MainFixture f;
  f.main().show();
  SetActiveWindow(&f.main());
  QVERIFY(QTest::qWaitForWindowActive(&f.main()));
  QTest::keyClick(&f.main(), Qt::Key_F1);
  // While the fake reports success, no help window of the application's own is made.
  QVERIFY(f.main().findChildren<QTextBrowser*>().isEmpty());  // the desktop showed it

  // From now on the fake reports that the desktop could not open the URL, so the window must show
  // the page itself.
  f.dialogs.urlsOpen = false;
  QTest::keyClick(&f.main(), Qt::Key_F1);
  auto* help = f.main().findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
  QVERIFY(help != nullptr);
  QVERIFY(help->isVisible());
  QVERIFY(help->isWindow());
  // The built-in viewer shows the same page that was first offered to the desktop.
  QCOMPARE(help->source(), f.dialogs.openedUrls.last());
  const QString text = help->toPlainText();
  for (const char* part : {"Loading a video", "What the messages mean",
                           "Please load file at first!", "audio is copied"})
    QVERIFY2(text.contains(QLatin1String(part)), part);

  // Closed and asked for again: the same window comes back.
  help->close();
  SetActiveWindow(&f.main());
  QVERIFY(QTest::qWaitForWindowActive(&f.main()));
  QTest::keyClick(&f.main(), Qt::Key_F1);
  QCOMPARE(f.main().findChildren<QTextBrowser*>().size(), 1);
  QVERIFY(help->isVisible());
}

void tst_MainWindow::aboutBoxShowsNameYearAndCloses() {
  MainFixture f;
  Tabout& about = f.about();
  QVERIFY(!about.isVisible());
  bool seen = false;
  // The About action blocks in the dialog's own event loop, so this zero-time timer runs while the
  // modal box is up; it checks the box and then clicks OK to end that loop.
  QTimer::singleShot(0, [&] {
    seen = about.isVisible() && about.isModal();
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.ProductName->text(), QStringLiteral("Velmora"));
    QVERIFY(about.Copyright->text().contains(QString::number(QDate::currentDate().year())));
    QVERIFY(about.WebLink->text().contains(QStringLiteral("https://")));
    QVERIFY(about.SupportLink->text().contains(QStringLiteral("mailto:")));
    about.OKButton->click();
  });
  f.control<QAction>("About1")->trigger();
  // Set inside the timer only, so it also shows that the checks ran while the dialog was open.
  QVERIFY(seen);
  QVERIFY(!about.isVisible());
  // Equal minimum and maximum sizes mean the about box cannot be resized.
  QCOMPARE(about.minimumSize(), about.maximumSize());
}

void tst_MainWindow::exitClosesTheWindow() {
  MainFixture f;
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  // The Exit menu item must close the shown window, leaving it hidden.
  f.control<QAction>("Exit1")->trigger();
  QVERIFY(!f.main().isVisible());
}

void tst_MainWindow::screenshot() {
  MainFixture f;
  const QString clip = f.makeFile("holiday at the sea.mp4");
  f.client.setScript("--- run 1\n" + PrintCommand(ProbeOutput(clip, "00:01:23.45", 1280, 720)) +
                     "--- run 2\ncopy " + f.frameBitmap(644, 362, QColor(70, 130, 180)).toUtf8() +
                     "\n");
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  f.main().loadvideofile(clip);
  const QString path = test::TestOutputDir() + QStringLiteral("/main-window-loaded.png");
  // The grab shows the window after a finished load and is saved under the test output folder,
  // which the next line prints.
  QVERIFY(f.main().grab().save(path));
  qInfo("screenshot: %s", qPrintable(path));
}

int main(int argc, char** argv) {
  // The application object is made before the test object and before qExec, so widgets can be
  // built, and resources are loaded before any window asks for them; the moc include below is
  // needed because the test class with Q_OBJECT is declared in this .cpp file.
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_MainWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
