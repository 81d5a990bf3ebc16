// The preview: what sliderChanged asks of the client, the busy state, the
// failures, and real frames rendered by ffmpeg.

#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>

#include "app/Application.h"
#include "clearness/ToneMap.h"
#include "support/MainFixture.h"
#include "support/MediaClips.h"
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

// The -vf value while every option is at its start: the eq filter with contrast, saturation and
// the gammas at 1 and brightness at 0. Tests compare with it whole or append to it, as sharpen
// does with ",unsharp=...".
const QByteArray kStartFilter =
    "eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:gamma_b=1";

// The user finishes a change of `slider` with a key.
void FinishWithKey(TrackSlider* slider, Qt::Key key) {
  // keyClick sends a press and a release. As the slider test shows, each of Right, Left, PageUp,
  // PageDown, Home and End finishes one change, so each call here starts exactly one render once a
  // file is loaded.
  QTest::keyClick(slider, key);
}

// A double click as the mouse gives it: click, then press-as-double and release.
void DoubleClick(QWidget& w, QPoint at) {
  // The full sequence of a real double click: press and release, then a MouseButtonDblClick press
  // and its release. The middle event is sent synchronously, so by the time this returns both
  // halves have reached the widget.
  QTest::mouseClick(&w, Qt::LeftButton, {}, at);
  QMouseEvent press(QEvent::MouseButtonDblClick, at, w.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, at);
}

double MeanOf(const QImage& image) {
  // In 8-bit grey each pixel is one byte from 0 to 255, so the mean is a brightness level on that
  // scale. A brightened frame is expected to rise by more than 20 of these levels.
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) sum += grey.constScanLine(y)[x];
  return sum / (static_cast<double>(grey.width()) * grey.height());
}

}  // namespace

// One clip, made once for the whole class in m_clips, serves the test that runs the real client.
// Every other test scripts a fake client through MainFixture and needs no real media.
class tst_Preview : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void loadRendersAtTheMiddleAndTheSliderMovesIt();
  void argumentsFollowTheOptionsInOrder();
  void sharpenRendersAgainWithUnsharp();
  void frameSizeFollowsTheVideo_data();
  void frameSizeFollowsTheVideo();
  void portraitFrameIsShownWhole();
  void busyWhileRenderingIdleAfter();
  void focusStaysOnTheSliderBetweenRenders();
  void windowStaysOpenWhileTheClientRuns();
  void missingClientReportsPreviewError();
  void noNewFrameFailsAndKeepsThePicture();
  void noFrameSizeReachesTheDefaultReport();
  void nothingHappensWithoutAFile();
  void defaultOptionRendersOnceOrTwice();
  void backslashShowsTheStartOptionsWhileHeld();
  void backslashIsLetGoWhenTheWindowLosesTheFocus();
  void backslashLetGoDuringItsRenderShowsTheAdjustedFrame();
  void sliderSignalsOnlyWhenTheUserFinishes();
  void doubleClickPutsOneOptionBack();
  void slidersSayTheirValue();
  void twoRunningCopiesUseTwoPreviewFiles();
  void hdrVideoIsToldAndToneMapped_data();
  void hdrVideoIsToldAndToneMapped();
  void realClientRendersAFrame();

 private:
  QTemporaryDir m_clips;
  QString m_clip;
};

void tst_Preview::initTestCase() {
  // The default report's caption is checked against this same name in
  // noFrameSizeReachesTheDefaultReport.
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  m_clip = m_clips.path() + QStringLiteral("/clip.mp4");
  // Made once, before any test runs. If it fails, every test in the class is skipped, which beats
  // having only the real-client test fail later without a clear cause.
  QVERIFY(test::MakeStandardClip(m_clip, 2.0));
}

void tst_Preview::cleanup() {
  // Runs after every test function. Each MainFixture window and dialog must be gone, so no test
  // inherits another's windows, focus or modal state.
  velmora::test::VerifyNoWindowLeft();
}

void tst_Preview::loadRendersAtTheMiddleAndTheSliderMovesIt() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"), "00:01:23.45");
  // The slider counts hundredths of a second. 00:01:23.45 is 8345 hundredths, and the middle, 8345
  // / 2 = 4172.5, lands on 4172, which is 00:00:41.72 in the -ss word.
  QCOMPARE(f.control<TrackSlider>("slider")->value(), 4172);
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:00:41.72"));

  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_Home);
  QCOMPARE(f.control<TrackSlider>("slider")->value(), 0);
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:00:00.00"));
  // One key step is one hundredth, so Right from zero asks for 00:00:00.01.
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_Right);
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:00:00.01"));
  // End reaches the full duration, not the last hundredth before it.
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_End);
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:01:23.45"));
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_Preview::argumentsFollowTheOptionsInOrder() {
  MainFixture f;
  // The quotes and the space stay in the name. The expected list below holds the name as a single
  // word, so it must reach the client as one argument, unquoted and unescaped.
  const QString clip = f.makeFile("my \"clip\".mp4");
  f.loadWithFake(clip, "00:01:23.45");
  const QList<QByteArray> words = f.lastWords();
  const QString preview = QString::fromStdString(f.main().previewPath());
  // The first render at a position also keeps the decoded frame, beside the
  // preview: "frame.raw", or "frame-N.raw" while another test's copy of the
  // program holds that one.
  const QByteArray raw = words.value(11);
  // The preview's folder is escaped because temporary paths may hold characters that mean
  // something in a pattern. The pattern is anchored at both ends, so nothing may come before the
  // folder or after ".raw".
  const QRegularExpression rawName(
      QStringLiteral("^%1/frame(-[0-9]+)?\\.raw$")
          .arg(QRegularExpression::escape(QFileInfo(preview).path())));
  QVERIFY2(rawName.match(QString::fromUtf8(raw)).hasMatch(), raw.constData());
  // Two outputs from one run: first the raw decoded frame, then the scaled and filtered preview.
  // The -s and -vf options appear only before the second output, so only the preview is sized and
  // adjusted.
  QCOMPARE(words, (QList<QByteArray>{"-ss", "00:00:41.72", "-i", clip.toUtf8(), "-y", "-frames:v",
                                     "1", "-c:v", "rawvideo", "-f", "rawvideo", raw, "-vframes",
                                     "1", "-s", "644x362", "-vf", kStartFilter, preview.toUtf8()}));
  QVERIFY(preview.endsWith(QStringLiteral(".bmp")));

  // Brightness raised by the user: the new value sits in the same place.
  f.control<TrackSlider>("ch_brightness")->setFocus();
  // End takes brightness to its top, which shows as brightness=1. Every other eq value keeps its
  // start text and its place.
  FinishWithKey(f.control<TrackSlider>("ch_brightness"), Qt::Key_End);
  QCOMPARE(
      f.wordAfter("-vf"),
      QByteArray("eq=contrast=1:brightness=1:saturation=1:gamma=1:gamma_r=1:gamma_g=1:gamma_b=1"));
  // Home takes gamma to its bottom, 0.1. The colons on both sides make sure this is the gamma
  // value itself and not gamma_r, gamma_g or gamma_b.
  FinishWithKey(f.control<TrackSlider>("ch_gamma"), Qt::Key_Home);
  QVERIFY(f.wordAfter("-vf").contains(":gamma=0.1:"));
}

void tst_Preview::sharpenRendersAgainWithUnsharp() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"));
  const int before = f.client.runs().size();
  QTest::mouseClick(f.control<QCheckBox>("ck_sharpen"), Qt::LeftButton, {}, QPoint(4, 6));
  QVERIFY(f.control<QCheckBox>("ck_sharpen")->isChecked());
  // One click, one run: checking the box renders at once.
  QCOMPARE(f.client.runs().size(), before + 1);
  // unsharp follows the eq after a comma, so the colour adjustment is applied before the
  // sharpening.
  QCOMPARE(f.wordAfter("-vf"), kStartFilter + ",unsharp=5:5:1:5:5:0");
}

void tst_Preview::frameSizeFollowsTheVideo_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QByteArray>("size");
  // The preview is always 644 wide, and its height is 644 times height over width, rounded. For
  // example, 644 * 1080 / 1920 = 362.25 gives 362.
  QTest::newRow("full HD") << 1920 << 1080 << QByteArray("644x362");
  QTest::newRow("HD") << 1280 << 720 << QByteArray("644x362");
  // 644 * 480 / 640 = 483 exactly.
  QTest::newRow("VGA") << 640 << 480 << QByteArray("644x483");
  QTest::newRow("PAL, 515.2 rounded") << 720 << 576 << QByteArray("644x515");
  // 644 * 640 / 480 = 858.67 gives 859. This shows the height is rounded, not cut down.
  QTest::newRow("portrait") << 480 << 640 << QByteArray("644x859");
}

void tst_Preview::frameSizeFollowsTheVideo() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QByteArray, size);
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"), "00:00:10.00", width, height);
  QCOMPARE(f.wordAfter("-s"), size);
}

void tst_Preview::portraitFrameIsShownWhole() {
  MainFixture f;
  const QString clip = f.makeFile("portrait.mkv");
  // Each "--- run N" section scripts one client call. Run 1 is the probe, with a 480x640 video;
  // run 2 is the render, whose frame is a 644x859 bitmap copied into place.
  f.client.setScript("--- run 1\n" + PrintCommand(ProbeOutput(clip, "00:00:10.00", 480, 640)) +
                     "--- run 2\ncopy " + f.frameBitmap(644, 859).toUtf8() + "\n");
  f.main().loadvideofile(clip);
  ImageView* view = f.control<ImageView>("ImageEnView1");
  // The view keeps the whole 644x859 frame and scales only what it draws.
  QCOMPARE(view->image().size(), QSize(644, 859));
  const QRect shown = view->pictureRect();
  QVERIFY(view->rect().contains(shown));
  // The drawn picture is fitted to a height of 418, and its width keeps the frame's ratio: 644 *
  // 418 / 859 = 313.4 gives 313. The whole picture must lie inside the view.
  QCOMPARE(shown.height(), 418);
  QCOMPARE(shown.width(), qRound(644.0 * 418 / 859));
}

void tst_Preview::busyWhileRenderingIdleAfter() {
  MainFixture f;
  const QString clip = f.makeFile("clip.mp4");
  f.loadWithFake(clip);
  // The render takes at least 100 ms, so the 5 ms probe timer gets many chances to look while
  // sliderChanged is running.
  f.client.setScript("sleep 100\ncopy " + f.frameBitmap().toUtf8() + "\n");
  bool sawBusy = false;
  QTimer probe;
  // This can only fire during the render if sliderChanged keeps the event loop running while it
  // waits for the client. Busy means the window is disabled with the wait cursor showing.
  connect(&probe, &QTimer::timeout, [&] {
    if (!f.main().isEnabled() && f.main().cursor().shape() == Qt::WaitCursor) sawBusy = true;
  });
  probe.start(5);
  // The slot is called directly with no sender. The checks after it need the busy state to be over
  // by the time it returns.
  f.main().sliderChanged(nullptr);
  QVERIFY(sawBusy);
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));
}

void tst_Preview::focusStaysOnTheSliderBetweenRenders() {
  MainFixture f;
  f.main().show();
  // The window must be active for QApplication::focusWidget to report the slider, and for keys
  // sent to it to mean anything.
  SetActiveWindow(&f.main());
  QVERIFY(QTest::qWaitForWindowActive(&f.main()));
  auto* brightness = f.control<TrackSlider>("ch_brightness");
  brightness->setFocus();
  f.loadWithFake(f.makeFile("clip.mp4"));
  const int before = f.client.runs().size();
  // Each key goes wherever the focus is: a render must not have moved it.
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(QApplication::focusWidget(), brightness);
    // The key goes to whatever holds the focus. If a render had moved the focus, the key would
    // reach another widget and the brightness count below would fall short.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  }
  QCOMPARE(QApplication::focusWidget(), brightness);
  QCOMPARE(f.client.runs().size(), before + 3);
  // Three Right steps from 0 give 0.03, one render for each key.
  QVERIFY(f.wordAfter("-vf").contains(":brightness=0.03:"));
}

void tst_Preview::windowStaysOpenWhileTheClientRuns() {
  MainFixture f;
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  f.loadWithFake(f.makeFile("clip.mp4"));
  f.client.setScript("sleep 200\ncopy " + f.frameBitmap().toUtf8() + "\n");
  // A close request that arrives through the pump while the render runs.
  QTimer::singleShot(20, &f.main(), [&] { f.main().close(); });
  f.main().sliderChanged(nullptr);
  QVERIFY(f.main().isVisible());
  QVERIFY(f.dialogs.messages.isEmpty());
  f.main().close();  // idle again: it closes
  QVERIFY(!f.main().isVisible());
}

void tst_Preview::missingClientReportsPreviewError() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"));
  const QImage before = f.control<ImageView>("ImageEnView1")->image();
  // With no client to start, the render fails at its start. The error code in the message text
  // tells this failure apart from the others.
  f.client.removeClient();
  bool busyDuringMessage = false;
  // The message is read while it shows. The window must still be disabled with the wait cursor at
  // that moment, and be restored only after the message.
  f.dialogs.onMessage = [&](const test::FakeDialogs::Message&) {
    busyDuringMessage = !f.main().isEnabled() && f.main().cursor().shape() == Qt::WaitCursor;
  };
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_Left);
  QCOMPARE(f.dialogs.messages.size(), 1);
  const test::FakeDialogs::Message& m = f.dialogs.messages.first();
  QCOMPARE(m.text, QStringLiteral("Preview error! 022"));
  QCOMPARE(m.caption, QString());
  QCOMPARE(m.icon, MessageIcon::Error);
  QCOMPARE(m.owner.data(), &f.main());
  QVERIFY(busyDuringMessage);
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));
  // A failed render leaves the last good picture in the view.
  QCOMPARE(f.control<ImageView>("ImageEnView1")->image(), before);
}

void tst_Preview::noNewFrameFailsAndKeepsThePicture() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"));
  const QImage before = f.control<ImageView>("ImageEnView1")->image();
  QVERIFY(!before.isNull());
  // A client that writes nothing: the old picture must not come back as new.
  f.client.setScript(
      "print frame=    0 fps=0.0 q=0.0 Lsize=N/A time=00:00:00.00 bitrate=N/A speed=   0x    \\r\n"
      "print Output file is empty, nothing was encoded\\n\\n\nexit 0\n");
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_Right);
  QCOMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().text,
           QStringLiteral("Preview error! Output file is empty, nothing was encoded"));
  QCOMPARE(f.control<ImageView>("ImageEnView1")->image(), before);
  QVERIFY(f.main().isEnabled());
}

void tst_Preview::noFrameSizeReachesTheDefaultReport() {
  MainFixture f;
  const QString clip = f.makeFile("music.mp4");
  // An audio-only file: a duration but no frame size.
  f.client.setScript(PrintCommand(
      "Input #0, mov,mp4, from 'music.mp4':\n  Duration: 00:00:05.00, start: 0.000000, bitrate: 70 "
      "kb/s\n  Stream #0:0[0x1](und): Audio: aac (LC), 44100 Hz, mono, fltp, 69 kb/s\n"));
  // The load button's file dialog takes its answer from this queue.
  f.dialogs.openAnswers.enqueue(clip);
  f.control<QPushButton>("btn_load")->click();
  QCOMPARE(f.client.runs().size(), 1);  // no render was started
  QCOMPARE(f.dialogs.messages.size(), 1);
  QCOMPARE(f.dialogs.messages.first().caption, QStringLiteral("Velmora"));
  // The problem is reported by the default error report, with the program's name as caption, and
  // not as a preview error.
  QVERIFY(!f.dialogs.messages.first().text.startsWith(QStringLiteral("Preview error!")));
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));

  // A later slider change does the same, still without a client run.
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_Right);
  QCOMPARE(f.client.runs().size(), 1);
  QCOMPARE(f.dialogs.messages.size(), 2);
  QVERIFY(f.main().isEnabled());
}

void tst_Preview::nothingHappensWithoutAFile() {
  MainFixture f;
  // With no file loaded, the position slider, all seven option sliders, sharpen and Button2 are
  // each tried. None may start a run, show a message or leave the window busy.
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_End);
  for (TrackSlider* s :
       {f.control<TrackSlider>("ch_contrast"), f.control<TrackSlider>("ch_brightness"),
        f.control<TrackSlider>("ch_saturation"), f.control<TrackSlider>("ch_gamma"),
        f.control<TrackSlider>("ch_red"), f.control<TrackSlider>("ch_green"),
        f.control<TrackSlider>("ch_blue")})
    FinishWithKey(s, Qt::Key_Left);
  f.control<QCheckBox>("ck_sharpen")->click();
  f.control<QPushButton>("Button2")->click();
  QVERIFY(f.client.runs().isEmpty());
  QVERIFY(f.dialogs.messages.isEmpty());
  QVERIFY(f.main().isEnabled());
  QVERIFY(HasDefaultCursor(f.main()));
}

void tst_Preview::backslashShowsTheStartOptionsWhileHeld() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"), "00:01:23.45");
  auto* view = f.control<ImageView>("ImageEnView1");
  const QColor adjusted = view->image().pixelColor(1, 1);
  // Options away from their start; the comparison renders a red frame.
  f.control<TrackSlider>("ch_brightness")->setPosition(150);
  f.client.setScript("copy " + f.frameBitmap(644, 362, Qt::red).toUtf8() + "\n");
  // Runs are cleared so that the count below is the comparison renders alone.
  f.client.clearRuns();

  // Two rounds: the first press renders the start-options frame; the second press reuses it, so
  // the count stays at 1. Each release brings back the adjusted picture without any render.
  for (int round = 0; round < 2; ++round) {
    QTest::keyPress(&f.main(), Qt::Key_Backslash);
    // Rendered once, with the start options, then kept.
    QCOMPARE(f.client.runs().size(), 1);
    QCOMPARE(f.wordAfter("-vf"), kStartFilter);
    QCOMPARE(view->image().pixelColor(1, 1), QColor(Qt::red));
    QVERIFY(f.main().isEnabled());
    QTest::keyRelease(&f.main(), Qt::Key_Backslash);
    QCOMPARE(view->image().pixelColor(1, 1), adjusted);
  }

  // Another position is another frame.
  f.control<TrackSlider>("slider")->setPosition(100);
  QTest::keyPress(&f.main(), Qt::Key_Backslash);
  QCOMPARE(f.client.runs().size(), 2);
  QCOMPARE(f.wordAfter("-ss"), QByteArray("00:00:01.00"));
  QTest::keyRelease(&f.main(), Qt::Key_Backslash);
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_Preview::backslashIsLetGoWhenTheWindowLosesTheFocus() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"), "00:01:23.45");
  auto* view = f.control<ImageView>("ImageEnView1");
  const QColor adjusted = view->image().pixelColor(1, 1);
  f.client.setScript("copy " + f.frameBitmap(644, 362, Qt::red).toUtf8() + "\n");
  f.main().show();
  f.main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.main()));
  // The key is pressed and not released while the window is active. Losing the activation must act
  // as the release would.
  QTest::keyPress(&f.main(), Qt::Key_Backslash);
  QCOMPARE(view->image().pixelColor(1, 1), QColor(Qt::red));

  // Another window takes the focus; the key is let go there.
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  // QTRY_VERIFY waits, pumping events, until the window manager has really moved the activation.
  QTRY_VERIFY(!f.main().isActiveWindow());
  QCOMPARE(view->image().pixelColor(1, 1), adjusted);
  // The release reaches the other window, so the main window never sees it. The picture must
  // already be back to adjusted by then.
  QTest::keyRelease(&other, Qt::Key_Backslash);

  // Back again: the adjusted frame stays, and the key works as before.
  f.main().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.main()));
  QCOMPARE(view->image().pixelColor(1, 1), adjusted);
  // Held again after coming back, it shows the red frame. The count is not checked here.
  QTest::keyPress(&f.main(), Qt::Key_Backslash);
  QCOMPARE(view->image().pixelColor(1, 1), QColor(Qt::red));
  QTest::keyRelease(&f.main(), Qt::Key_Backslash);
  QCOMPARE(view->image().pixelColor(1, 1), adjusted);
}

void tst_Preview::backslashLetGoDuringItsRenderShowsTheAdjustedFrame() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"), "00:01:23.45");
  auto* view = f.control<ImageView>("ImageEnView1");
  const QColor adjusted = view->image().pixelColor(1, 1);
  // The render takes 300 ms, and the release is due at 50 ms, while the render is still running.
  f.client.setScript("sleep 300\ncopy " + f.frameBitmap(644, 362, Qt::red).toUtf8() + "\n");
  f.client.clearRuns();
  // The window is disabled while the client works; the key still counts.
  QTimer::singleShot(50, &f.main(), [&f] { QTest::keyRelease(&f.main(), Qt::Key_Backslash); });
  QTest::keyPress(&f.main(), Qt::Key_Backslash);
  QCOMPARE(f.client.runs().size(), 1);
  QCOMPARE(view->image().pixelColor(1, 1), adjusted);
  // Now known: held again, it shows at once.
  QTest::keyPress(&f.main(), Qt::Key_Backslash);
  QCOMPARE(f.client.runs().size(), 1);
  QCOMPARE(view->image().pixelColor(1, 1), QColor(Qt::red));
  QTest::keyRelease(&f.main(), Qt::Key_Backslash);
}

void tst_Preview::defaultOptionRendersOnceOrTwice() {
  MainFixture f;
  f.loadWithFake(f.makeFile("clip.mp4"));
  // Contrast is moved to its bottom and blue to its top, each with one render.
  FinishWithKey(f.control<TrackSlider>("ch_contrast"), Qt::Key_Home);
  FinishWithKey(f.control<TrackSlider>("ch_blue"), Qt::Key_End);
  f.client.clearRuns();
  // One run, with every option back at its start. The values checked after are raw slider
  // positions, not option values.
  f.control<QPushButton>("Button2")->click();
  QCOMPARE(f.client.runs().size(), 1);
  QCOMPARE(f.wordAfter("-vf"), kStartFilter);
  QCOMPARE(f.control<TrackSlider>("ch_contrast")->value(), 300);
  QCOMPARE(f.control<TrackSlider>("ch_blue")->value(), 100);

  // Sharpen is checked before the second reset.
  f.control<QCheckBox>("ck_sharpen")->click();
  f.client.clearRuns();
  f.control<QPushButton>("Button2")->click();
  const QList<QList<QByteArray>> runs = f.client.runs();
  // With sharpen on, the reset makes two runs. Neither run carries unsharp, and the box ends up
  // unchecked.
  QCOMPARE(runs.size(), 2);
  for (const QList<QByteArray>& words : runs)
    QCOMPARE(words.at(words.indexOf("-vf") + 1), kStartFilter);
  QVERIFY(!f.control<QCheckBox>("ck_sharpen")->isChecked());
}

void tst_Preview::sliderSignalsOnlyWhenTheUserFinishes() {
  TrackSlider s;
  s.resize(200, 30);
  // The range 10 to 1000 is taken. A range whose ends are equal is refused by both setBounds and
  // setMax, and the old maximum stays.
  QVERIFY(s.setBounds(10, 1000));
  QVERIFY(!s.setBounds(5, 5));  // refused: the range stays
  QVERIFY(!s.setMax(10));
  QCOMPARE(s.maximum(), 1000);
  QSignalSpy changed(&s, &TrackSlider::changed);
  // setPosition holds the value inside the range and never emits changed, so positions set by the
  // program start no render.
  s.setPosition(5000);
  QCOMPARE(s.value(), 1000);  // held within the range
  s.setPosition(-3);
  QCOMPARE(s.value(), 10);
  QCOMPARE(changed.count(), 0);

  // Right moves one step and finishes: changed is emitted once.
  QTest::keyClick(&s, Qt::Key_Right);
  QCOMPARE(s.value(), 11);
  QTest::keyClick(&s, Qt::Key_Up);  // moves nothing, finishes nothing
  QCOMPARE(s.value(), 11);
  QCOMPARE(changed.count(), 1);
  // PageUp moves ten steps and emits changed once, 11 to 21.
  QTest::keyClick(&s, Qt::Key_PageUp);  // ten steps at once, finished like one
  QCOMPARE(s.value(), 21);
  // Two PageDowns go 21 to 11, then to 10, held at the minimum. Each emits changed even though the
  // second moved only one step: Right, PageUp and the two PageDowns give 4.
  QTest::keyClick(&s, Qt::Key_PageDown);
  QTest::keyClick(&s, Qt::Key_PageDown);
  QCOMPARE(s.value(), 10);  // held at the minimum
  QCOMPARE(changed.count(), 4);
  // End also finishes a change, making 5.
  QTest::keyClick(&s, Qt::Key_End);
  QCOMPARE(changed.count(), 5);
  changed.clear();

  // A plain click on the thumb, and a drag, each finish once on release.
  s.show();
  QVERIFY(QTest::qWaitForWindowExposed(&s));
  // A click emits changed once, on release.
  QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(100, 15));
  QCOMPARE(changed.count(), 1);
  // The drag emits nothing while it moves; the release emits once.
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(100, 15));
  QTest::mouseMove(&s, QPoint(120, 15));
  QTest::mouseMove(&s, QPoint(150, 15));
  QCOMPARE(changed.count(), 1);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(150, 15));
  QCOMPARE(changed.count(), 2);

  // Without a start value a double click is two plain clicks.
  DoubleClick(s, QPoint(60, 15));
  QCOMPARE(changed.count(), 4);
}

void tst_Preview::doubleClickPutsOneOptionBack() {
  MainFixture f;
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  f.loadWithFake(f.makeFile("clip.mp4"));
  auto* gamma = f.control<TrackSlider>("ch_gamma");
  auto* red = f.control<TrackSlider>("ch_red");
  // Set by the program, so nothing renders yet and the run count is taken after.
  gamma->setPosition(250);
  red->setPosition(300);
  const int before = f.client.runs().size();
  // The first click of the pair finishes a change of its own, as any click does.
  DoubleClick(*gamma, QPoint(200, 13));
  QCOMPARE(gamma->value(), 100);
  QCOMPARE(red->value(), 300);
  QCOMPARE(f.client.runs().size(), before + 2);
  // The filter reads positions as hundredths: gamma at 100 is 1, red at 300 is 3.
  QVERIFY(f.wordAfter("-vf").contains(":gamma=1:gamma_r=3:"));
  QVERIFY(f.dialogs.messages.isEmpty());
}

void tst_Preview::slidersSayTheirValue() {
  MainFixture f;
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  f.loadWithFake(f.makeFile("clip.mp4"), "00:01:23.45");
  auto* position = f.control<TrackSlider>("slider");
  // The position slider describes itself as the current time over the duration, here the middle of
  // 00:01:23.45.
  QCOMPARE(position->accessibleDescription(), QStringLiteral("00:00:41.72 / 00:01:23.45"));
  auto* contrast = f.control<TrackSlider>("ch_contrast");
  QCOMPARE(contrast->accessibleDescription(), QStringLiteral("Contrast 1"));

  contrast->setFocus();
  // 25 steps of 0.01 from 1 give 1.25. The tooltip, the accessible description and the -vf word
  // all show it.
  for (int i = 0; i < 25; ++i) QTest::keyClick(contrast, Qt::Key_Right);
  QCOMPARE(contrast->accessibleDescription(), QStringLiteral("Contrast 1.25"));
  QVERIFY(QToolTip::isVisible());
  QCOMPARE(QToolTip::text(), QStringLiteral("Contrast 1.25"));
  QVERIFY(f.wordAfter("-vf").startsWith("eq=contrast=1.25:"));

  auto* gamma = f.control<TrackSlider>("ch_gamma");
  // PageDown is ten steps, so gamma goes from 1 to 0.9.
  QTest::keyClick(gamma, Qt::Key_PageDown);
  QCOMPARE(QToolTip::text(), QStringLiteral("Gamma 0.9"));
  QVERIFY(f.wordAfter("-vf").contains(":gamma=0.9:"));

  // "Default Option" is set by the program: the descriptions follow it.
  QTest::mouseClick(f.control<QPushButton>("Button2"), Qt::LeftButton);
  QCOMPARE(contrast->accessibleDescription(), QStringLiteral("Contrast 1"));
  QCOMPARE(gamma->accessibleDescription(), QStringLiteral("Gamma 1"));

  // The tooltip follows the position slider as it moves and says the same as its description.
  QTest::keyClick(position, Qt::Key_End);
  QCOMPARE(QToolTip::text(), QStringLiteral("00:01:23.45 / 00:01:23.45"));
  QCOMPARE(position->accessibleDescription(), QToolTip::text());
  // Hidden so the tooltip is not still showing when the next test starts.
  QToolTip::hideText();
}

void tst_Preview::twoRunningCopiesUseTwoPreviewFiles() {
  QTemporaryDir dir;
  // While the first object holds preview.bmp, a second one in the same folder takes preview-2.bmp.
  PreviewFile first(dir.path().toStdString());
  PreviewFile second(dir.path().toStdString());
  QCOMPARE(QString::fromStdString(first.path()), dir.path() + QStringLiteral("/preview.bmp"));
  QCOMPARE(QString::fromStdString(second.path()), dir.path() + QStringLiteral("/preview-2.bmp"));

  // A folder that takes no files sends the picture to the cache folder.
  QTemporaryDir cache;
  // A folder that cannot be created under /proc sends the file to the second argument's folder.
  // That folder is created if needed, and the name stays preview.bmp.
  PreviewFile fallback("/proc/no-such-folder",
                       (cache.path() + QStringLiteral("/velmora")).toStdString());
  QCOMPARE(QString::fromStdString(fallback.path()),
           cache.path() + QStringLiteral("/velmora/preview.bmp"));

  // Emptied before a render, so an unchanged file is not mistaken for a frame.
  QFile f(QString::fromStdString(first.path()));
  QVERIFY(f.open(QIODevice::WriteOnly));
  // Any bytes in the file count as a new frame. prepare() empties the file, so a render that
  // writes nothing can be told apart. This is what noNewFrameFailsAndKeepsThePicture relies on.
  f.write("BM....");
  f.close();
  QVERIFY(first.hasNewFrame());
  first.prepare();
  QVERIFY(!first.hasNewFrame());
}

void tst_Preview::hdrVideoIsToldAndToneMapped_data() {
  QTest::addColumn<QByteArray>("colours");  // the probe's details after the pixel format
  QTest::addColumn<QByteArray>("filters");  // what "-filters" lists; empty: never asked
  QTest::addColumn<QByteArray>("toneMap");  // ahead of the eq in -vf
  QTest::addColumn<QString>("notice");      // a part of the line under the options; empty: hidden

  // Lines in the layout of the client's "-filters" listing. Which of them appear decides whether a
  // tone map can be built.
  const QByteArray eq = " T.C eq                V->V       Adjust brightness, contrast, gamma.\n";
  const QByteArray tonemap =
      " .S. tonemap           V->V       Conversion to/from dynamic ranges.\n";
  const QByteArray zscale = " .SC zscale            V->V       Apply resizing, colorspace.\n";
  const QByteArray sidedata = " T.. sidedata          V->V       Manipulate frame side data.\n";
  // SDR colours: the client is never asked for its filters, -vf holds the eq alone, and the notice
  // stays hidden.
  QTest::newRow("SDR: nothing asked, nothing said, the eq alone")
      << QByteArray("yuv420p(tv, bt709, progressive)") << QByteArray() << QByteArray() << QString();
  // PQ with tonemap and zscale both listed: the tone-map filter goes ahead of the eq, and the
  // notice names the transfer and the SDR target.
  QTest::newRow("PQ with a client that can tone-map")
      << QByteArray("yuv420p10le(tv, bt2020nc/bt2020/smpte2084, progressive)")
      << "Filters:\n" + eq + sidedata + tonemap + zscale
      << QByteArray::fromStdString(ToneMapFilter({HdrTransfer::Pq, false}))
      << "HDR video (PQ): the preview and the copy are made in SDR (BT.709)";
  // HLG with no zscale listed: no tone map is added, and the notice warns about the colours
  // instead.
  QTest::newRow("HLG with a client without zscale")
      << QByteArray("yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67, progressive)")
      << "Filters:\n" + eq + sidedata + tonemap << QByteArray() << "colours will look washed out";
}

void tst_Preview::hdrVideoIsToldAndToneMapped() {
  QFETCH(QByteArray, colours);
  QFETCH(QByteArray, filters);
  QFETCH(QByteArray, toneMap);
  QFETCH(QString, notice);
  MainFixture f;
  const QString clip = f.makeFile("phone.mp4");
  // The probe's pixel format text is swapped for the row's colour details. Everything else in the
  // probe stays as ProbeOutput makes it.
  const QByteArray probe =
      ProbeOutput(clip, "00:01:23.45", 1280, 720).replace("yuv420p(progressive)", colours);
  const QByteArray render = "copy " + f.frameBitmap().toUtf8() + "\n";
  // Counts only the runs that asked for the filter list, so probes and renders are left out.
  const auto filterRuns = [&f] {
    int n = 0;
    for (const QList<QByteArray>& run : f.client.runs()) n += run.contains("-filters") ? 1 : 0;
    return n;
  };
  const auto load = [&](const QByteArray& between) {
    f.client.clearRuns();
    // The probe run exits with 1, and the load must still succeed, as the empty message list
    // shows. The render is run 2, or run 3 when a filter query sits in between.
    f.client.setScript("--- run 1\n" + PrintCommand(probe) + "exit 1\n" + between + "--- run " +
                       (between.isEmpty() ? "2" : "3") + "\n" + render);
    f.main().loadvideofile(clip);
    QVERIFY(f.dialogs.messages.isEmpty());
  };
  // The tone map and the eq are one -vf chain joined by a comma, the tone map first.
  const QByteArray expected = toneMap.isEmpty() ? kStartFilter : toneMap + "," + kStartFilter;
  auto* label = f.control<QLabel>("label_colours");

  load(filters.isEmpty() ? QByteArray() : "--- run 2\n" + PrintCommand(filters));
  QCOMPARE(filterRuns(), filters.isEmpty() ? 0 : 1);
  QCOMPARE(f.wordAfter("-vf"), expected);
  QCOMPARE(label->isVisibleTo(&f.main()), !notice.isEmpty());
  QVERIFY2(label->text().contains(notice), qPrintable(label->text()));
  // The whole line shows, in free room: no control of the window moves or is covered.
  QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
  for (const char* name : {"GroupBox1", "btn_clear", "Panel1"})
    QVERIFY(!label->geometry().intersects(f.control<QWidget>(name)->geometry()));

  // The client is asked once per run.
  load({});
  QCOMPARE(filterRuns(), 0);
  QCOMPARE(f.wordAfter("-vf"), expected);

  // The next SDR video has the eq alone and no line.
  QByteArray sdr = ProbeOutput(clip, "00:01:23.45", 1280, 720);
  f.client.clearRuns();
  f.client.setScript("--- run 1\n" + PrintCommand(sdr) + "exit 1\n--- run 2\n" + render);
  f.main().loadvideofile(clip);
  QCOMPARE(f.wordAfter("-vf"), kStartFilter);
  QVERIFY(!label->isVisibleTo(&f.main()));
}

void tst_Preview::realClientRendersAFrame() {
  MainFixture f;
  // From here on the client is the real one, decoding the clip made in initTestCase.
  f.client.useRealClient();
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  f.main().loadvideofile(m_clip);
  QVERIFY2(f.dialogs.messages.isEmpty(),
           qPrintable(f.dialogs.messages.isEmpty() ? QString() : f.dialogs.messages.first().text));
  const QImage frame = f.control<ImageView>("ImageEnView1")->image();
  // 644 * 120 / 160 = 483.
  QCOMPARE(frame.size(), QSize(644, 483));  // 160x120 at the view's width
  QVERIFY(PictureVariance(frame) > 100);    // a test pattern, not a blank
  const double plainMean = MeanOf(frame);
  // The screenshot is kept in the test output folder for a person to look at. A failed save fails
  // the test.
  QVERIFY(
      f.main().grab().save(test::TestOutputDir() + QStringLiteral("/main-window-real-frame.png")));

  f.control<TrackSlider>("ch_brightness")->setFocus();
  FinishWithKey(f.control<TrackSlider>("ch_brightness"), Qt::Key_End);
  QVERIFY(f.dialogs.messages.isEmpty());
  // Brightness at its top must raise the mean grey level by more than 20.
  QVERIFY(MeanOf(f.control<ImageView>("ImageEnView1")->image()) > plainMean + 20);

  // The very end lies past the last frame; that frame is shown, adjusted too.
  const QImage bright = f.control<ImageView>("ImageEnView1")->image();
  // End asks for the full duration. The client must still return the last frame, and the
  // brightness must still be applied to it.
  FinishWithKey(f.control<TrackSlider>("slider"), Qt::Key_End);
  QVERIFY2(f.dialogs.messages.isEmpty(),
           qPrintable(f.dialogs.messages.isEmpty() ? QString() : f.dialogs.messages.first().text));
  const QImage last = f.control<ImageView>("ImageEnView1")->image();
  QCOMPARE(last.size(), QSize(644, 483));
  QVERIFY(last != bright);
  QVERIFY(MeanOf(last) > plainMean + 20);
  QVERIFY(f.main().isEnabled());
}

int main(int argc, char** argv) {
  // velmora::Application is used here in place of QTEST_MAIN's plain application, and the
  // resources are loaded before any test runs.
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_Preview test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_preview.moc"
