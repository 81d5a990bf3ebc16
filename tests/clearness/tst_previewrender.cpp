// A preview render without a window, as the window calls it (with its frame
// cache): the words it gives the client, and what each way a client can end
// means for the picture (an old frame is never shown as new).

#include <QtTest>

#include <cmath>
#include <stdexcept>

#include "base/NotANumber.h"
#include "clearness/PreviewRender.h"
#include "clearness/StartOptionsFrame.h"
#include "support/ClientFixture.h"
#include "support/FaultyProcessApi.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;
using velmora::test::FaultyProcessApi;

namespace {

// With a view width of 644 and a 1280x720 source, the words carry "644x362", since 644*720/1280 =
// 362.25 rounds to 362.
PreviewRequest Request() {
  PreviewRequest r;
  r.fileName = "/videos/my clip.mp4";
  r.positionText = "00:00:41.72";
  r.viewWidth = 644;
  r.widthText = "1280";
  r.heightText = "720";
  return r;
}

QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // A file that cannot be opened reads as empty, so a missing frame fails the byte comparison
  // instead of throwing.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class tst_PreviewRender : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void wordsEndWithThePreviewFile();
  void outcomePerClient_data();
  void outcomePerClient();
  void anOldFrameIsNeverShownAsNew();
  void failedStepsGiveTheirCode_data();
  void failedStepsGiveTheirCode();
  void unreadableFrameSizeStartsNoClient_data();
  void unreadableFrameSizeStartsNoClient();
  void anErrorWhileShowingPassesOutAndReleasesTheRun();
  void startOptionsFrameIsKnownOnlyForTheSameFramePlace_data();
  void startOptionsFrameIsKnownOnlyForTheSameFramePlace();
  void lastFrameStretch_data();
  void lastFrameStretch();
  void theEndShowsTheLastFrame_data();
  void theEndShowsTheLastFrame();
  void realClipEndShowsItsLastFrame();
  void frameWidthInDevicePixels_data();
  void frameWidthInDevicePixels();
  void realFrameIsSharpOnAScaledScreen();

 private:
  // Renders with the fake client; `shown` gets the path of every frame shown.
  bool render(ClientFailure& code, QStringList& shown, ProcessApi* api = nullptr);

  // The fake client; its script decides what each run prints, writes and how it ends, and it
  // records every run's words.
  ClientFixture* m_client = nullptr;
  QTemporaryDir* m_dir = nullptr;
  // Created anew for each test and kept across the renders within one, as the window keeps its
  // own.
  PreviewFile* m_file = nullptr;
  FrameCache* m_cache = nullptr;  // the window renders through one; so do these tests
  QString m_frame;                // what the fake client copies as a rendered frame
};

// init runs before every test function, so each gets its own folder, preview file and frame cache,
// plus a frame file for the script to copy.
void tst_PreviewRender::init() {
  m_client = new ClientFixture;
  m_dir = new QTemporaryDir;
  m_file = new PreviewFile(m_dir->path().toStdString());
  m_cache = new FrameCache;
  m_frame = m_dir->path() + "/frame.bmp";
  QFile frame(m_frame);
  QVERIFY(frame.open(QIODevice::WriteOnly));
  frame.write("BM a new frame");
}

// Deletion runs in the reverse order of creation; afterwards no child may remain, so every render
// must have reaped its client.
void tst_PreviewRender::cleanup() {
  delete m_cache;
  delete m_file;
  delete m_dir;
  delete m_client;
  QVERIFY(velmora::test::ChildProcesses().empty());
}

bool tst_PreviewRender::render(ClientFailure& code, QStringList& shown, ProcessApi* api) {
  ClientRun client;
  // A null api leaves ClientRun to its default process calls; tests of failing steps pass a faulty
  // one here.
  client.api = api;
  const ShowFrame show = [&shown](const std::string& path) {
    shown << QString::fromStdString(path);
  };
  return RenderPreviewFrame(Request(), *m_file, *m_cache, show, client, code);
}

void tst_PreviewRender::wordsEndWithThePreviewFile() {
  m_client->setScript("copy " + m_frame.toUtf8() + "\n");
  ClientFailure code;
  QStringList shown;
  QVERIFY(render(code, shown));
  // The preview path is the last word, and the only place the client learns where to write.
  const QByteArray preview = QByteArray::fromStdString(m_file->path());
  // No file stands at the source's name, so there is no frame to keep: the plain words.
  QCOMPARE(m_client->lastRun(),
           (QList<QByteArray>{"-ss", "00:00:41.72", "-i", "/videos/my clip.mp4", "-y", "-vframes",
                              "1", "-s", "644x362", "-vf",
                              "eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:"
                              "gamma_b=1",
                              preview}));
  // show is called exactly once, with the preview file's path and not the source frame's.
  QCOMPARE(shown, QStringList{QString::fromUtf8(preview)});
  QCOMPARE(ReadAll(m_file->path()), QByteArray("BM a new frame"));
}

void tst_PreviewRender::outcomePerClient_data() {
  QTest::addColumn<QByteArray>("script");  // "FRAME" stands for the frame's path
  QTest::addColumn<bool>("success");
  QTest::addColumn<QString>("code");

  // Success follows the written frame alone, whatever the status; without a frame the reason is
  // the last printed line, else the exit status or the signal with its name.
  QTest::newRow("frame written, status 0") << QByteArray("copy FRAME\n") << true << QString();
  // The picture is what counts: a client that wrote a frame and then
  // complained still gave the frame asked for.
  QTest::newRow("frame written, status 1")
      << QByteArray("copy FRAME\nprint late warning\\n\nexit 1\n") << true << QString();
  QTest::newRow("no frame: the client's last line")
      << QByteArray("print frame=0\\nOutput file is empty, nothing was encoded\\n\n") << false
      << "Output file is empty, nothing was encoded";
  QTest::newRow("no frame, silent, status 1")
      << QByteArray("exit 1\n") << false << "The client ended with status 1";
  QTest::newRow("no frame, crashed") << QByteArray("signal 11\n") << false
                                     << "The client was ended by signal 11 (Segmentation fault)";
  QTest::newRow("no frame, crashed after printing")
      << QByteArray("print Stream mapping:\\n\nsignal 6\n") << false
      << "The client was ended by signal 6 (Aborted): Stream mapping:";
  // A silent client that exits 0 without a frame still fails, only with an empty reason.
  QTest::newRow("no frame, silent, status 0") << QByteArray("exit 0\n") << false << QString();
}

void tst_PreviewRender::outcomePerClient() {
  QFETCH(QByteArray, script);
  QFETCH(bool, success);
  QFETCH(QString, code);
  // The placeholder becomes the real frame path before the script is handed over.
  m_client->setScript(script.replace("FRAME", m_frame.toUtf8()));
  ClientFailure failure;
  QStringList shown;
  QCOMPARE(render(failure, shown), success);
  QCOMPARE(QString::fromStdString(failure.text()), code);
  QCOMPARE(shown.size(), success ? 1 : 0);
}

// The first run leaves a frame in the preview file; the second writes nothing, so its stale
// picture must not count, and it fails with its printed line.
void tst_PreviewRender::anOldFrameIsNeverShownAsNew() {
  m_client->setScript("--- run 1\ncopy " + m_frame.toUtf8() +
                      "\n--- run 2\nprint Invalid argument\\n\nexit 0\n");
  ClientFailure code;
  QStringList shown;
  QVERIFY(render(code, shown));
  QVERIFY(!render(code, shown));
  QCOMPARE(code.text(), std::string("Invalid argument"));
  // Only the first render reached show.
  QCOMPARE(shown.size(), 1);
}

void tst_PreviewRender::failedStepsGiveTheirCode_data() {
  velmora::test::AddFailedStepRows("02");
}

void tst_PreviewRender::failedStepsGiveTheirCode() {
  QFETCH(int, step);
  QFETCH(QString, code);
  m_client->setScript("print something\\n\ncopy " + m_frame.toUtf8() + "\n");
  // The fake API fails at the chosen step even though the script would copy a frame; the render
  // must fail with that step's text and show nothing.
  FaultyProcessApi api(static_cast<FaultyProcessApi::Step>(step));
  ClientFailure failure;
  QStringList shown;
  QVERIFY(!render(failure, shown, &api));
  QCOMPARE(QString::fromStdString(failure.text()), code);
  QVERIFY(shown.isEmpty());
}

// Each row has a width or height that cannot be read as a positive number.
void tst_PreviewRender::unreadableFrameSizeStartsNoClient_data() {
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("height");
  QTest::newRow("no frame size") << QString() << QString();
  QTest::newRow("width 0") << "0"
                           << "720";
  QTest::newRow("height not a number") << "1280"
                                       << "7x0";
}

void tst_PreviewRender::unreadableFrameSizeStartsNoClient() {
  QFETCH(QString, width);
  QFETCH(QString, height);
  PreviewRequest request = Request();
  request.widthText = width.toStdString();
  request.heightText = height.toStdString();
  ClientFailure code;
  QVERIFY_THROWS_EXCEPTION(NotANumber,
                           RenderPreviewFrame(request, *m_file, *m_cache, {}, ClientRun{}, code));
  QVERIFY(m_client->runs().isEmpty());
}

void tst_PreviewRender::anErrorWhileShowingPassesOutAndReleasesTheRun() {
  m_client->setScript("copy " + m_frame.toUtf8() + "\nprint more\\n\nsleep 100\n");
  // Claiming the preview file here keeps its descriptor out of the count below, since it stays
  // open after the render.
  m_file->path();  // held for the program's life, not the run's
  const int fdsBefore = velmora::test::OpenDescriptorCount();
  // The client is still sleeping when show throws, so the exception must leave no child and no
  // open pipe behind.
  const ShowFrame show = [](const std::string&) { throw std::runtime_error("unreadable picture"); };
  ClientFailure code;
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, RenderPreviewFrame(Request(), *m_file, *m_cache,
                                                                  show, ClientRun{}, code));
  QVERIFY(velmora::test::ChildProcesses().empty());
  QCOMPARE(velmora::test::OpenDescriptorCount(), fdsBefore);
}

// Near means the position lies within the last second and after 0; start is one second earlier,
// clamped at 0, and span is position minus start.
void tst_PreviewRender::lastFrameStretch_data() {
  QTest::addColumn<QString>("position");
  QTest::addColumn<QString>("duration");
  QTest::addColumn<bool>("near");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("span");
  QTest::newRow("at the end") << "00:00:10.00"
                              << "00:00:10.00" << true << "00:00:09.00"
                              << "00:00:01.00";
  QTest::newRow("inside the last second") << "00:00:09.97"
                                          << "00:00:10.00" << true << "00:00:08.97"
                                          << "00:00:01.00";
  QTest::newRow("exactly a second before the end") << "00:00:09.00"
                                                   << "00:00:10.00" << true << "00:00:08.00"
                                                   << "00:00:01.00";
  QTest::newRow("earlier") << "00:00:08.99"
                           << "00:00:10.00" << false << ""
                           << "";
  // 0.40 s with a 0.40 s clip: start clamps to 0, so span is 0.40 s instead of a full second.
  QTest::newRow("a clip shorter than a second") << "00:00:00.40"
                                                << "00:00:00.40" << true << "00:00:00.00"
                                                << "00:00:00.40";
  QTest::newRow("position 0 has nothing before it") << "00:00:00.00"
                                                    << "00:00:00.50" << false << ""
                                                    << "";
  // 01:00:00.00 minus one second crosses the hour into 00:59:59.00.
  QTest::newRow("past an hour") << "01:00:00.00"
                                << "01:00:00.50" << true << "00:59:59.00"
                                << "00:00:01.00";
  QTest::newRow("duration unreadable") << "00:00:09.99"
                                       << "N/A" << false << ""
                                       << "";
}

void tst_PreviewRender::lastFrameStretch() {
  QFETCH(QString, position);
  QFETCH(QString, duration);
  QFETCH(bool, near);
  QFETCH(QString, start);
  QFETCH(QString, span);
  std::string s;
  std::string t;
  QCOMPARE(LastFrameStretch(position.toStdString(), duration.toStdString(), s, t), near);
  // s and t are only checked when near; outside the last second their contents are not part of the
  // result.
  if (!near) return;
  QCOMPARE(QString::fromStdString(s), start);
  QCOMPARE(QString::fromStdString(t), span);
}

// The second run happens only when the first gave no frame and the position is within the last
// second; if both fail, the first run's reason is kept.
void tst_PreviewRender::theEndShowsTheLastFrame_data() {
  QTest::addColumn<QString>("position");
  QTest::addColumn<QByteArray>("script");  // "FRAME" stands for the frame's path
  QTest::addColumn<int>("runs");
  QTest::addColumn<bool>("success");
  QTest::addColumn<QString>("code");
  const QByteArray empty = "print Output file is empty, nothing was encoded\\n\n";
  QTest::newRow("no frame at the end: the last one stands in")
      << "00:00:09.98"
      << "--- run 1\n" + empty + "--- run 2\ncopy FRAME\n"
      << 2 << true << QString();
  QTest::newRow("no frame earlier: an error as ever")
      << "00:00:05.00"
      << "--- run 1\n" + empty + "--- run 2\ncopy FRAME\n"
      << 1 << false << "Output file is empty, nothing was encoded";
  QTest::newRow("nothing either time: the first reason")
      << "00:00:09.98"
      << "--- run 1\n" + empty + "--- run 2\nprint Other\\n\nexit 1\n"
      << 2 << false << "Output file is empty, nothing was encoded";
  QTest::newRow("a frame at the end needs no second run")
      << "00:00:10.00" << QByteArray("copy FRAME\n") << 1 << true << QString();
}

void tst_PreviewRender::theEndShowsTheLastFrame() {
  QFETCH(QString, position);
  QFETCH(QByteArray, script);
  QFETCH(int, runs);
  QFETCH(bool, success);
  QFETCH(QString, code);
  m_client->setScript(script.replace("FRAME", m_frame.toUtf8()));
  PreviewRequest request = Request();
  request.positionText = position.toStdString();
  // With 10 s, 9.98 s falls inside the last second and 5.00 s does not.
  request.durationText = "00:00:10.00";
  ClientFailure failure;
  QStringList shown;
  const ShowFrame show = [&shown](const std::string& path) {
    shown << QString::fromStdString(path);
  };
  QCOMPARE(RenderPreviewFrame(request, *m_file, *m_cache, show, ClientRun{}, failure), success);
  QCOMPARE(QString::fromStdString(failure.text()), code);
  QCOMPARE(m_client->runs().size(), runs);
  QCOMPARE(shown.size(), success ? 1 : 0);
  if (runs < 2) return;
  const QByteArray preview = QByteArray::fromStdString(m_file->path());
  // 9.98 s gives start 8.98 s and span 1 s; -update 1 replaces -vframes 1, so the client keeps
  // overwriting one picture and the last decoded frame remains.
  QCOMPARE(m_client->lastRun(),
           (QList<QByteArray>{"-ss", "00:00:08.98", "-t", "00:00:01.00", "-i",
                              "/videos/my clip.mp4", "-y", "-update", "1", "-s", "644x362", "-vf",
                              "eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:"
                              "gamma_b=1",
                              preview}));
}

// Brightness grows with time as T*100+20: about 170 at 1.5 s and about 216 at 1.96 s.
void tst_PreviewRender::realClipEndShowsItsLastFrame() {
  // 25 frames a second for 2 s, each frame a brighter grey than the one before.
  const QString clip = m_dir->path() + "/ramp.mp4";
  QVERIFY(velmora::test::MakeClip(
      clip, {"-f", "lavfi", "-i", "color=c=black:s=64x48:r=25:d=2,geq=lum='T*100+20':cb=128:cr=128",
             "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
  // From here on the runs start the real client instead of the scripted fake.
  m_client->useRealClient();
  PreviewRequest request = Request();
  request.fileName = clip.toStdString();
  request.widthText = "64";
  request.heightText = "48";
  request.durationText = "00:00:02.00";
  const ShowFrame none = [](const std::string&) {};
  ClientFailure failure;
  request.positionText = "00:00:01.50";
  QVERIFY2(RenderPreviewFrame(request, *m_file, *m_cache, none, ClientRun{}, failure),
           failure.text().c_str());
  // The frame from the middle of the clip is the reference the end frames must outshine.
  const double middle = velmora::test::MeanLuminance(QString::fromStdString(m_file->path()));
  // Both positions lie within the last second of the 2 s clip, so each needs the stretch run.
  for (const char* end : {"00:00:02.00", "00:00:01.99"}) {
    request.positionText = end;
    QVERIFY2(RenderPreviewFrame(request, *m_file, *m_cache, none, ClientRun{}, failure),
             failure.text().c_str());
    // The last frame (1.96 s) is brighter than the one at 1.5 s.
    QVERIFY(velmora::test::MeanLuminance(QString::fromStdString(m_file->path())) > middle + 20);
  }
  // A single frame asked at the end alone gives nothing: the case the second run is for.
  const QString lone = m_dir->path() + "/lone.bmp";
  // The plain words used at the end leave an empty file or none at all.
  velmora::test::RunFfmpeg({"-ss", "00:00:02.00", "-i", clip, "-y", "-vframes", "1", lone});
  QVERIFY(QFileInfo(lone).size() == 0 || !QFileInfo::exists(lone));
}

// The width is 644 times the ratio, rounded; a zero, NaN or absurd ratio falls back to 644; the
// height then follows the 16:9 source.
void tst_PreviewRender::frameWidthInDevicePixels_data() {
  QTest::addColumn<double>("ratio");
  QTest::addColumn<int>("width");
  QTest::addColumn<QByteArray>("size");
  QTest::newRow("scale 1") << 1.0 << 644 << QByteArray("644x362");
  // 724.5 rounds to even, as every preview height does.
  QTest::newRow("scale 2") << 2.0 << 1288 << QByteArray("1288x724");
  QTest::newRow("scale 1.5") << 1.5 << 966 << QByteArray("966x543");
  // 644*1.25 = 805 exactly; 805*720/1280 = 452.81 rounds to 453.
  QTest::newRow("scale 1.25, rounded") << 1.25 << 805 << QByteArray("805x453");
  QTest::newRow("no ratio") << 0.0 << 644 << QByteArray("644x362");
  QTest::newRow("not a figure") << std::nan("") << 644 << QByteArray("644x362");
  QTest::newRow("absurd") << 1e300 << 644 << QByteArray("644x362");
}

void tst_PreviewRender::frameWidthInDevicePixels() {
  QFETCH(double, ratio);
  QFETCH(int, width);
  QFETCH(QByteArray, size);
  QCOMPARE(PreviewFrameWidth(644, ratio), width);
  m_client->setScript("copy " + m_frame.toUtf8() + "\n");
  PreviewRequest request = Request();
  request.devicePixelRatio = ratio;
  ClientFailure code;
  QVERIFY(RenderPreviewFrame(
      request, *m_file, *m_cache, [](const std::string&) {}, ClientRun{}, code));
  const QList<QByteArray> words = m_client->lastRun();
  // Only the size word is checked here; it is the word after "-s".
  QCOMPARE(words.at(words.indexOf("-s") + 1), size);
}

void tst_PreviewRender::realFrameIsSharpOnAScaledScreen() {
  const QString clip = m_dir->path() + "/wide.mp4";
  QVERIFY(velmora::test::MakeClip(
      clip, {"-f", "lavfi", "-i", "testsrc=s=160x90:r=25:d=1", "-c:v", "libx264"}));
  m_client->useRealClient();
  PreviewRequest request = Request();
  request.fileName = clip.toStdString();
  request.positionText = "00:00:00.50";
  request.widthText = "160";
  request.heightText = "90";
  // Ratio 2 gives a 1288 wide frame from a 160 wide source, so the client scales up to device
  // pixels: 1288*90/160 = 724.5, giving 724.
  request.devicePixelRatio = 2;
  ClientFailure code;
  QVERIFY2(RenderPreviewFrame(
               request, *m_file, *m_cache, [](const std::string&) {}, ClientRun{}, code),
           code.text().c_str());
  // The picture read back from disk has the device-pixel size, not the view's 644 width.
  QCOMPARE(QImage(QString::fromStdString(m_file->path())).size(), QSize(1288, 724));
}

// A remembered frame stays known only for the same file, position and width, with the file as it
// stood and present on disk; forget() clears it.
void tst_PreviewRender::startOptionsFrameIsKnownOnlyForTheSameFramePlace_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("known");
  QTest::newRow("nothing changed") << "" << true;
  QTest::newRow("another position") << "position" << false;
  QTest::newRow("another frame width") << "width" << false;
  QTest::newRow("another file") << "file" << false;
  QTest::newRow("the file rewritten") << "rewrite" << false;
  QTest::newRow("the file gone") << "remove" << false;
  QTest::newRow("forgotten") << "forget" << false;
}

void tst_PreviewRender::startOptionsFrameIsKnownOnlyForTheSameFramePlace() {
  QFETCH(QString, change);
  QFETCH(bool, known);
  const std::string video = (m_dir->path() + "/video.mp4").toStdString();
  const std::string other = (m_dir->path() + "/other.mp4").toStdString();
  // Both files exist with the same bytes, so "another file" differs by name alone.
  for (const std::string& name : {video, other}) {
    QFile f(QString::fromStdString(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("video");
  }
  StartOptionsFrame frame;
  // Each row changes one thing after remember() and before known().
  frame.remember(video, "00:00:41.72", 644);
  std::string file = video;
  std::string position = "00:00:41.72";
  int width = 644;
  if (change == "position") position = "00:00:41.73";
  if (change == "width") width = 1288;
  if (change == "file") file = other;
  if (change == "rewrite") {
    QFile f(QString::fromStdString(video));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    // Appending keeps the name but changes the file on disk, which must be enough to lose the
    // frame.
    f.write(" and more");
  }
  if (change == "remove") QVERIFY(QFile::remove(QString::fromStdString(video)));
  if (change == "forget") frame.forget();
  QCOMPARE(frame.known(file, position, width), known);
}

QTEST_GUILESS_MAIN(tst_PreviewRender)
#include "tst_previewrender.moc"
