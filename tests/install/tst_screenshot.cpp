// The picture software centres show: the main window, rendered offscreen,
// with a real clip loaded through the window's own button and previewed by
// the real ffmpeg. Saved to VELMORA_SCREENSHOT_PATH for the desktop metadata
// check and for publishing.

#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "support/MainFixture.h"
#include "support/MediaClips.h"
#include "support/WidgetChecks.h"

using velmora::test::MainFixture;

class tst_screenshot : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowWithLoadedClip();
};

void tst_screenshot::mainWindowWithLoadedClip() {
  MainFixture f;
  f.client.useRealClient();
  // A picture with colour and detail: what a reader of the screenshot expects
  // a video to look like, and what tells a rendered frame from an empty view.
  const QString clip = f.files.path() + QStringLiteral("/sample clip.mp4");
  QVERIFY(velmora::test::MakeClip(
      clip, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=640x360:rate=25:duration=4"), QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p")}));

  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  auto* load = f.main().findChild<QPushButton*>(QStringLiteral("btn_load"));
  auto* loaded = f.main().findChild<QLabel*>(QStringLiteral("label_loadedfile"));
  auto* preview = f.main().findChild<QWidget*>(QStringLiteral("ImageEnView1"));
  QVERIFY(load != nullptr && loaded != nullptr && preview != nullptr);

  const double emptyView = velmora::test::PictureVariance(preview->grab().toImage());
  f.dialogs.openAnswers.enqueue(clip);
  load->click();

  QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.value(0).text));
  QVERIFY(loaded->text().contains(QFileInfo(clip).fileName()));
  const double shownFrame = velmora::test::PictureVariance(preview->grab().toImage());
  QVERIFY2(shownFrame > emptyView + 100,
           qPrintable(QStringLiteral("the preview shows no frame (grey variance %1, empty %2)")
                          .arg(shownFrame)
                          .arg(emptyView)));

  const QString path = QStringLiteral(VELMORA_SCREENSHOT_PATH);
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  const QImage shot = f.main().grab().toImage();
  QVERIFY(shot.save(path, "PNG"));
  const QImage saved(path);
  QCOMPARE(saved.size(), f.main().size());
  qInfo("screenshot: %s (%dx%d)", qPrintable(path), saved.width(), saved.height());
}

QTEST_MAIN(tst_screenshot)
#include "tst_screenshot.moc"
