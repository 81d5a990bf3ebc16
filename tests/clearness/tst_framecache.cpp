// The decoded frame kept for option changes at one position: what the
// client's report must say for it to be kept, when it stops counting, and on
// real clips that a render from it gives the very bitmap the source gives.

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "clearness/FrameCache.h"
#include "clearness/PreviewRender.h"
#include "client/ProbeMedia.h"
#include "support/ClientFixture.h"
#include "support/ClientTranscripts.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;

namespace {

// The client's input line, which comes before the outputs in each fake report.
const char* const kHeader = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\n";

// A report whose raw output (#0) carries the stream line that ReadFrameProperties reads, followed
// by the image output (#1) for the preview.
QByteArray RawOutput(const QByteArray& stream) {
  return QByteArray(kHeader) +
         "Output #0, rawvideo, to '/cache/frame.raw':\n  Stream #0:0: Video: " + stream +
         "\nOutput #1, image2, to '/cache/preview.bmp':\n";
}

// An unopenable file gives an empty array, so a later comparison fails instead of stopping the
// run.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncating lets a rewrite of the same length keep the file's size, which the "rewritten" and
// "restored" rows rely on.
void WriteFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// Escaped for the fake client's "print".
QByteArray Printed(QByteArray text) {
  // Backslashes are doubled before newlines become "\n". In the other order, the escapes just
  // added would be doubled too.
  return "print " + text.replace("\\", "\\\\").replace("\n", "\\n") + "\n";
}

}  // namespace

class tst_FrameCache : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void readsTheRawOutputsProperties_data();
  void readsTheRawOutputsProperties();
  void rawFrameBytes_data();
  void rawFrameBytes();
  void wordsOfTheFirstAndLaterRenders();
  void everyRenderNamesTheRenderedStream_data();
  void everyRenderNamesTheRenderedStream();
  void keptOnlyWhenWhole_data();
  void keptOnlyWhenWhole();
  void changesDropTheFrame_data();
  void changesDropTheFrame();
  void anUnreadableKeptFrameFallsBackToTheSource();
  void theCachesOwnFailureKeepsThePicture();
  void realKeptPictureIsTheSame_data();
  void realKeptPictureIsTheSame();

 private:
  // Renders `request` through the cache with the fake client.
  bool render(const PreviewRequest& request, ClientFailure& code);
  // The fake's script for a first render that writes a 4x2 frame raw.
  QByteArray keepingScript(const QByteArray& stream =
                               "rawvideo (I420 / 0x30323449), "
                               "yuv420p(progressive), 4x2 [SAR 1:1 DAR 2:1]",
                           const QByteArray& rawBytes = QByteArray(12, 'y')) const;
  PreviewRequest request() const;
  QString rawPath() const { return m_dir->path() + "/frame.raw"; }

  // Each of these is built in init and deleted in cleanup, which QTest calls around every test
  // function, so no frame is kept from one test to the next.
  ClientFixture* m_client = nullptr;
  QTemporaryDir* m_dir = nullptr;
  PreviewFile* m_file = nullptr;
  FrameCache* m_cache = nullptr;
  QString m_frame;   // what the fake copies as a rendered frame
  QString m_source;  // the file being previewed
};

// The fake's "copy" turns m_frame into the rendered preview, so it starts with "BM". The source's
// contents are never decoded by the fake; its file identity is what the cache checks.
void tst_FrameCache::init() {
  m_client = new ClientFixture;
  m_dir = new QTemporaryDir;
  m_file = new PreviewFile(m_dir->path().toStdString());
  m_cache = new FrameCache;
  m_frame = m_dir->path() + "/frame.bmp";
  WriteFile(m_frame, "BM a new frame");
  m_source = m_dir->path() + "/clip.mp4";
  WriteFile(m_source, "not really a video");
}

// The cache and preview file go before the directory that holds their files. The last check fails
// if a client process outlived the test.
void tst_FrameCache::cleanup() {
  delete m_cache;
  delete m_file;
  delete m_dir;
  delete m_client;
  QVERIFY(velmora::test::ChildProcesses().empty());
}

// A 4x2 frame shown 64 wide gives a height of 64 × 2 / 4 = 32, the "64x32" seen in the client's
// words.
PreviewRequest tst_FrameCache::request() const {
  PreviewRequest r;
  r.fileName = m_source.toStdString();
  r.positionText = "00:00:41.72";
  r.viewWidth = 64;
  r.widthText = "4";
  r.heightText = "2";
  r.durationText = "00:01:23.45";
  return r;
}

// Renders through the cache and shows nothing, since these tests check the client's words and
// files.
bool tst_FrameCache::render(const PreviewRequest& r, ClientFailure& code) {
  return RenderPreviewFrame(
      r, *m_file, *m_cache, [](const std::string&) {}, ClientRun{}, code);
}

// The fake prints the report, places the raw bytes at rawPath as if the client wrote them, then
// copies the preview. The default 12 bytes are a 4x2 yuv420p frame: 8 luma plus 2 × 2 chroma.
QByteArray tst_FrameCache::keepingScript(const QByteArray& stream,
                                         const QByteArray& rawBytes) const {
  const QString raw = m_dir->path() + "/raw-source";
  WriteFile(raw, rawBytes);
  return Printed(RawOutput(stream)) + "put " + raw.toUtf8() + " " + rawPath().toUtf8() + "\ncopy " +
         m_frame.toUtf8() + "\n";
}

void tst_FrameCache::readsTheRawOutputsProperties_data() {
  QTest::addColumn<QByteArray>("report");
  QTest::addColumn<bool>("read");
  QTest::addColumn<QStringList>("words");  // format, size, range, space, primaries, transfer

  // A row expects a reading only when it lists words, and an empty list means the report must be
  // refused.
  const auto row = [](const char* name, const QByteArray& stream, const QStringList& words) {
    QTest::newRow(name) << RawOutput(stream) << !words.isEmpty() << words;
  };
  row("plain 4:2:0",
      "rawvideo (I420 / 0x30323449), yuv420p(progressive), 160x120 [SAR 1:1 DAR 4:3]",
      {"yuv420p", "160x120", "unknown", "unknown", "unknown", "unknown"});
  row("full range BT.709",
      "rawvideo (I420 / 0x30323449), yuvj420p(pc, bt709, progressive), 1920x1080 [SAR 1:1 DAR "
      "16:9], q=2-31, 5760 kb/s",
      {"yuvj420p", "1920x1080", "pc", "bt709", "bt709", "bt709"});
  row("three colour names",
      "rawvideo (I420 / 0x30323449), yuv420p(tv, bt709/unknown/smpte170m), 8x8",
      {"yuv420p", "8x8", "tv", "bt709", "unknown", "smpte170m"});
  // The client prints these names but its options take others.
  row("printed names spelt as the options take them",
      "rawvideo (444P / 0x50343434), yuv444p(pc, gbr/bt470m/bt470m, progressive), 8x8",
      {"yuv444p", "8x8", "pc", "rgb", "bt470m", "gamma22"});
  row("no tag", "rawvideo, yuv422p10le(tv, progressive), 10x4",
      {"yuv422p10le", "10x4", "tv", "unknown", "unknown", "unknown"});
  row("interlaced", "rawvideo (I420 / 0x30323449), yuv420p(tv, top first), 8x8", {});
  row("a detail not understood", "rawvideo (I420 / 0x30323449), yuv420p(9 bpc, tv), 8x8", {});
  row("a format not known", "rawvideo (PAL8 / 0x384c4150), pal8(pc), 8x8", {});
  row("a colour name not known", "rawvideo (I420 / 0x30323449), yuv420p(tv, bt9999), 8x8", {});
  row("no size", "rawvideo (I420 / 0x30323449), yuv420p(tv), q=2-31", {});
  QTest::newRow("no raw output") << QByteArray(kHeader) << false << QStringList();
  // A name that poses as the report: the client's own lines come after it.
  QTest::newRow("a forged line ahead of the real one")
      << QByteArray(
             "Input #0, mov, from 'x\nOutput #0, rawvideo, to 'y':\n  Stream #0:0: Video: "
             "rawvideo, yuv444p(pc), 2x2 [SAR 1:1]':\n") +
             RawOutput("rawvideo (I420 / 0x30323449), yuv420p(progressive), 4x2")
      << true << QStringList{"yuv420p", "4x2", "unknown", "unknown", "unknown", "unknown"};
}

void tst_FrameCache::readsTheRawOutputsProperties() {
  QFETCH(QByteArray, report);
  QFETCH(bool, read);
  QFETCH(QStringList, words);
  FrameProperties p;
  // On a refusal, p's fields are not checked at all.
  QCOMPARE(ReadFrameProperties(report.toStdString(), p), read);
  if (!read) return;
  const QString size = QString::number(p.width) + "x" + QString::number(p.height);
  QCOMPARE((QStringList{QString::fromStdString(p.pixelFormat), size,
                        QString::fromStdString(p.range), QString::fromStdString(p.space),
                        QString::fromStdString(p.primaries), QString::fromStdString(p.transfer)}),
           words);
}

void tst_FrameCache::rawFrameBytes_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<qlonglong>("bytes");
  // 160 × 120 luma is 19200, and two 80 × 60 chroma planes add 9600, for 28800.
  QTest::newRow("4:2:0") << "yuv420p" << 160 << 120 << 28800LL;
  // The chroma planes are 81 × 61 each: 19481 + 2 × 4941 = 29363.
  QTest::newRow("4:2:0, odd size: chroma rounds up") << "yuv420p" << 161 << 121 << 29363LL;
  // 40 luma and 2 × 20 chroma samples, two bytes each, give 160. The 4K row is 8294400 × 1.5 =
  // 12441600.
  QTest::newRow("4:2:2 10-bit") << "yuv422p10le" << 10 << 4 << 160LL;
  QTest::newRow("4:4:4") << "yuvj444p" << 3 << 3 << 27LL;
  QTest::newRow("4K 4:2:0") << "yuv420p" << 3840 << 2160 << 12441600LL;
  // -1 marks a format whose size the code does not know.
  QTest::newRow("not known") << "pal8" << 8 << 8 << -1LL;
}

void tst_FrameCache::rawFrameBytes() {
  QFETCH(QString, format);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(qlonglong, bytes);
  FrameProperties p;
  p.pixelFormat = format.toStdString();
  p.width = width;
  p.height = height;
  QCOMPARE(RawFrameBytes(p), bytes);
}

void tst_FrameCache::wordsOfTheFirstAndLaterRenders() {
  // The first render seeks the source and writes two outputs: the raw frame at rawPath, then the
  // preview.
  m_client->setScript(keepingScript());
  ClientFailure code;
  PreviewRequest r = request();
  QVERIFY2(render(r, code), code.text().c_str());
  const QByteArray preview = QByteArray::fromStdString(m_file->path());
  const QByteArray raw = rawPath().toUtf8();
  const QByteArray start =
      "eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:"
      "gamma_b=1";
  QCOMPARE(m_client->lastRun(),
           (QList<QByteArray>{"-ss", "00:00:41.72", "-i", m_source.toUtf8(), "-y", "-frames:v", "1",
                              "-c:v", "rawvideo", "-f", "rawvideo", raw, "-vframes", "1", "-s",
                              "64x32", "-vf", start, preview}));
  // The frame is kept for this file and position.
  QVERIFY(m_cache->holds(r.fileName, r.positionText));
  QCOMPARE(QFileInfo(rawPath()).size(), 12);

  r.options.contrast = 400;
  QVERIFY2(render(r, code), code.text().c_str());
  // The later render reads the raw frame with its format, size and colour properties given
  // explicitly, and needs no seek.
  QCOMPARE(m_client->lastRun(),
           (QList<QByteArray>{"-f",
                              "rawvideo",
                              "-pixel_format",
                              "yuv420p",
                              "-video_size",
                              "4x2",
                              "-color_range",
                              "unknown",
                              "-colorspace",
                              "unknown",
                              "-color_primaries",
                              "unknown",
                              "-color_trc",
                              "unknown",
                              "-i",
                              raw,
                              "-y",
                              "-vframes",
                              "1",
                              "-s",
                              "64x32",
                              "-vf",
                              "eq=contrast=2:brightness=0:saturation=1:gamma=1:gamma_r=1:"
                              "gamma_g=1:gamma_b=1",
                              preview}));
  QVERIFY(m_cache->holds(r.fileName, r.positionText));
}

void tst_FrameCache::everyRenderNamesTheRenderedStream_data() {
  // Each row's transcript is the 5.1 client's probe output for a file with a given set of
  // pictures.
  QTest::addColumn<QString>("transcript");  // of the 5.1 client
  QTest::addColumn<QByteArray>("map");      // what each output's "-map" takes; empty: none

  QTest::newRow("one picture: the client's own words") << "probe-rotated" << QByteArray();
  QTest::newRow("a cover beside the picture") << "probe-cover" << QByteArray("0:0");
  QTest::newRow("the larger of two pictures, second") << "probe-sdr-pq" << QByteArray("0:1");
  QTest::newRow("the larger of two pictures, first") << "probe-pq-sdr" << QByteArray("0:0");
}

void tst_FrameCache::everyRenderNamesTheRenderedStream() {
  QFETCH(QString, transcript);
  QFETCH(QByteArray, map);
  Tffinfo info;
  QVERIFY(ReadProbeOutput(velmora::test::Transcript("5.1", transcript).toStdString(), info));
  info.FileName = m_source.toStdString();
  info.Duration = "00:01:23.45";
  PreviewRequest r = PreviewRequestFor(info, "00:00:41.72", 64);
  const QList<QByteArray> mapWords =
      map.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{"-map", map};
  const QByteArray raw = rawPath().toUtf8();
  const QByteArray preview = QByteArray::fromStdString(m_file->path());
  // The size is taken from the run's own "-s" word, so only the words around it are checked here.
  // The filter is always the default options' value.
  const auto tail = [&](const QList<QByteArray>& head) {
    const QByteArray size = m_client->lastRun().value(m_client->lastRun().indexOf("-s") + 1);
    return head + QList<QByteArray>{"-s", size, "-vf", QByteArray::fromStdString(FilterValue({})),
                                    preview};
  };

  // The first render keeps the frame: both outputs take the same stream.
  m_client->setScript(keepingScript());
  ClientFailure failure;
  QVERIFY2(render(r, failure), failure.text().c_str());
  QCOMPARE(m_client->lastRun(),
           tail(QList<QByteArray>{"-ss", "00:00:41.72", "-i", m_source.toUtf8(), "-y"} + mapWords +
                QList<QByteArray>{"-frames:v", "1", "-c:v", "rawvideo", "-f", "rawvideo", raw} +
                mapWords + QList<QByteArray>{"-vframes", "1"}));
  // The kept frame is one picture: nothing to name.
  QVERIFY(m_cache->holds(r.fileName, r.positionText));
  // The start options are saved so that the runs without the cache use the default filter that
  // tail expects.
  const ClearnessOptions start = r.options;
  r.options.contrast = 400;
  QVERIFY2(render(r, failure), failure.text().c_str());
  // The kept frame holds a single picture, so a render from it names no stream.
  QVERIFY(!m_client->lastRun().contains("-map"));
  r.options = start;

  // Without a frame kept, and at the end, where the last frame stands in.
  m_cache->drop();
  m_client->setScript("copy " + m_frame.toUtf8() + "\n");
  // This overload takes no cache, so the render always seeks the source.
  QVERIFY2(RenderPreviewFrame(
               r, *m_file, [](const std::string&) {}, ClientRun{}, failure),
           failure.text().c_str());
  QCOMPARE(m_client->lastRun(),
           tail(QList<QByteArray>{"-ss", "00:00:41.72", "-i", m_source.toUtf8(), "-y"} + mapWords +
                QList<QByteArray>{"-vframes", "1"}));
  // The first run reports an empty output, and the second retries one second earlier, seeking
  // 00:01:22.40 for 1 s with "-update 1".
  m_client->setScript(
      "--- run 1\nprint Output file is empty, nothing was encoded\\n\n--- run 2\ncopy " +
      m_frame.toUtf8() + "\n");
  m_client->clearRuns();
  r.positionText = "00:01:23.40";
  QVERIFY2(RenderPreviewFrame(
               r, *m_file, [](const std::string&) {}, ClientRun{}, failure),
           failure.text().c_str());
  QCOMPARE(m_client->runs().size(), 2);
  QCOMPARE(m_client->lastRun(), tail(QList<QByteArray>{"-ss", "00:01:22.40", "-t", "00:00:01.00",
                                                       "-i", m_source.toUtf8(), "-y"} +
                                     mapWords + QList<QByteArray>{"-update", "1"}));
}

void tst_FrameCache::keptOnlyWhenWhole_data() {
  QTest::addColumn<QByteArray>("stream");
  QTest::addColumn<QByteArray>("rawBytes");
  QTest::addColumn<bool>("kept");
  // 4x2 yuv420p needs exactly 12 bytes; any other count, or no count at all, keeps nothing.
  const QByteArray plain = "rawvideo (I420 / 0x30323449), yuv420p(progressive), 4x2";
  QTest::newRow("whole") << plain << QByteArray(12, 'y') << true;
  QTest::newRow("a byte short") << plain << QByteArray(11, 'y') << false;
  QTest::newRow("a byte too many") << plain << QByteArray(13, 'y') << false;
  QTest::newRow("nothing written") << plain << QByteArray() << false;
  QTest::newRow("interlaced") << QByteArray("rawvideo (I420 / 0x30323449), yuv420p(top first), 4x2")
                              << QByteArray(12, 'y') << false;
  // An h264 stream line is not a raw output, so its properties are not read.
  QTest::newRow("properties not reported")
      << QByteArray("h264, yuv420p, 4x2") << QByteArray(12, 'y') << false;
}

void tst_FrameCache::keptOnlyWhenWhole() {
  QFETCH(QByteArray, stream);
  QFETCH(QByteArray, rawBytes);
  QFETCH(bool, kept);
  m_client->setScript(keepingScript(stream, rawBytes));
  ClientFailure code;
  PreviewRequest r = request();
  QVERIFY2(render(r, code), code.text().c_str());
  QCOMPARE(m_cache->holds(r.fileName, r.positionText), kept);
  r.options.gamma = 50;
  QVERIFY2(render(r, code), code.text().c_str());
  // "-f" as the first word means the render read the kept raw frame, and "-ss" means it seeked the
  // source.
  QCOMPARE(m_client->lastRun().first(), QByteArray(kept ? "-f" : "-ss"));
  QCOMPARE(m_client->runs().size(), 2);
}

void tst_FrameCache::changesDropTheFrame_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("kept");
  QTest::newRow("nothing: an option only") << "options" << true;
  QTest::newRow("a new position") << "position" << false;
  QTest::newRow("a new file") << "file" << false;
  // "not really a vid30" has the same length as the first text, so the size alone does not show
  // the change.
  QTest::newRow("the file rewritten, same size") << "rewritten" << false;
  QTest::newRow("the file touched") << "touched" << false;
  QTest::newRow("rewritten in place, same size, times put back (touch -r)") << "restored" << false;
  QTest::newRow("the file replaced under its name") << "replaced" << false;
  QTest::newRow("the file gone") << "gone" << false;
  QTest::newRow("the kept frame emptied") << "emptied" << false;
  QTest::newRow("the kept frame replaced by a link") << "linked" << false;
  QTest::newRow("a failed render") << "failed" << false;
}

void tst_FrameCache::changesDropTheFrame() {
  QFETCH(QString, change);
  QFETCH(bool, kept);
  m_client->setScript(keepingScript());
  ClientFailure code;
  PreviewRequest r = request();
  QVERIFY2(render(r, code), code.text().c_str());
  QVERIFY(m_cache->holds(r.fileName, r.positionText));

  const QString other = m_dir->path() + "/other.mp4";
  if (change == "options") r.options.red = 20;
  if (change == "position") r.positionText = "00:00:41.73";
  if (change == "file") {
    WriteFile(other, "another video");
    r.fileName = other.toStdString();
  }
  if (change == "rewritten") WriteFile(m_source, "not really a vid30");
  if (change == "restored") {
    // The original times are read so they can be put back after the rewrite.
    struct stat before {};
    QCOMPARE(stat(m_source.toUtf8().constData(), &before), 0);
    // The file system's clock is coarse: wait for it to move past the time
    // the file last changed, so that the rewrite cannot share it.
    const QString probe = m_dir->path() + "/clock";
    struct stat now {};
    do {
      WriteFile(probe, "tick");
      QCOMPARE(stat(probe.toUtf8().constData(), &now), 0);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
             now.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    WriteFile(m_source, "not really a vid30");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Access and change times go back to their old values. Size and mtime then match, and the row
    // still expects the frame dropped.
    QCOMPARE(utimensat(AT_FDCWD, m_source.toUtf8().constData(), times, 0), 0);
    struct stat after {};
    QCOMPARE(stat(m_source.toUtf8().constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
  if (change == "touched") {
    // Both times are set to 1000 seconds after the epoch.
    const utimbuf times{1000, 1000};
    QCOMPARE(utime(m_source.toUtf8().constData(), &times), 0);
  }
  // Same contents, but a new file is moved in under the old name.
  if (change == "replaced") {
    WriteFile(other, "not really a video");
    QVERIFY(QFile::remove(m_source));
    QVERIFY(QFile::rename(other, m_source));
  }
  if (change == "gone") QVERIFY(QFile::remove(m_source));
  if (change == "emptied") WriteFile(rawPath(), QByteArray());
  // The raw path becomes a link to a file of the right 12 bytes, and the row still expects the
  // frame dropped.
  if (change == "linked") {
    WriteFile(other, QByteArray(12, 'z'));
    QVERIFY(QFile::remove(rawPath()));
    QVERIFY(QFile::link(other, rawPath()));
  }
  if (change == "failed") {
    // A run that fails with exit 1 makes render return false, reports the client's line, and drops
    // the kept frame.
    m_client->setScript("print Conversion failed!\\n\nexit 1\n");
    QVERIFY(!render(r, code));
    QCOMPARE(code.text(), std::string("Conversion failed!"));
  }
  QCOMPARE(m_cache->holds(r.fileName, r.positionText), kept);

  m_client->clearRuns();
  m_client->setScript("copy " + m_frame.toUtf8() + "\n");
  QVERIFY2(render(r, code), code.text().c_str());
  QCOMPARE(m_client->runs().size(), 1);
  QCOMPARE(m_client->lastRun().first(), QByteArray(kept ? "-f" : "-ss"));
  // The words seek the file asked for, never the one the frame came from.
  if (!kept) QCOMPARE(m_client->lastRun().at(3), QByteArray::fromStdString(r.fileName));
}

void tst_FrameCache::anUnreadableKeptFrameFallsBackToTheSource() {
  // Run 1 keeps the frame, run 2 fails to read it back, and run 3 renders from the source.
  m_client->setScript("--- run 1\n" + keepingScript() +
                      "--- run 2\nprint rawvideo: Invalid data found\\n\nexit 1\n"
                      "--- run 3\ncopy " +
                      m_frame.toUtf8() + "\n");
  ClientFailure code;
  PreviewRequest r = request();
  QVERIFY2(render(r, code), code.text().c_str());
  r.options.blue = 150;
  QStringList shown;
  QVERIFY2(RenderPreviewFrame(
               r, *m_file, *m_cache,
               [&shown](const std::string& path) { shown << QString::fromStdString(path); },
               ClientRun{}, code),
           code.text().c_str());
  // The fallback hides the raw read's failure: no failure text remains, and the frame is shown
  // once.
  QVERIFY(code.text().empty());
  QCOMPARE(shown.size(), 1);
  const QList<QList<QByteArray>> runs = m_client->runs();
  QCOMPARE(runs.size(), 3);
  QCOMPARE(runs.at(1).first(), QByteArray("-f"));
  QCOMPARE(runs.at(2).first(), QByteArray("-ss"));
  // The source's run writes the raw output again, as the first render did.
  QVERIFY(runs.at(2).contains("rawvideo"));  // written anew by the source's run
}

// The script reports an error on the raw output and exits with 1, yet still copies the preview.
void tst_FrameCache::theCachesOwnFailureKeepsThePicture() {
  // The raw output went wrong, the preview was written: the picture counts.
  m_client->setScript(Printed(QByteArray(kHeader) + "frame.raw: No space left on device\n") +
                      "copy " + m_frame.toUtf8() + "\nexit 1\n");
  ClientFailure code;
  QStringList shown;
  const PreviewRequest r = request();
  QVERIFY(RenderPreviewFrame(
      r, *m_file, *m_cache,
      [&shown](const std::string& path) { shown << QString::fromStdString(path); }, ClientRun{},
      code));
  QVERIFY(code.text().empty());
  QCOMPARE(shown.size(), 1);
  // The raw frame is not kept, and its file is left empty.
  QVERIFY(!m_cache->holds(r.fileName, r.positionText));
  QCOMPARE(QFileInfo(rawPath()).size(), 0);  // a dropped frame takes no room
}

void tst_FrameCache::realKeptPictureIsTheSame_data() {
  QTest::addColumn<QStringList>("make");  // the clip's ffmpeg words, lavfi source first
  QTest::addColumn<QString>("size");      // as the probe reads it (stored, not turned)
  QTest::addColumn<int>("rotation");
  QTest::addColumn<bool>("kept");  // false: a frame that cannot be shown identical is not kept
  QTest::addColumn<bool>("sharpen");

  // 25 frames a second for one second, and with "-g 25" the first frame is the only keyframe.
  const QString src = "testsrc2=s=64x48:r=25:d=1";
  const QStringList x264{"-c:v", "libx264", "-g", "25"};
  struct Clip {
    const char* name;
    QStringList words;
    QString size;
    int rotation;
    bool kept;
  };
  const QList<Clip> clips{
      {"8-bit 4:2:0 limited range", x264 + QStringList{"-pix_fmt", "yuv420p"}, "64x48", 0, true},
      {"full-range BT.709",
       x264 + QStringList{"-pix_fmt", "yuvj420p", "-color_range", "pc", "-colorspace", "bt709",
                          "-color_primaries", "bt709", "-color_trc", "bt709"},
       "64x48", 0, true},
      {"full range, not a j format (VP9)",
       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-pix_fmt", "yuv420p", "-color_range", "pc"},
       "64x48",
       0,
       true},
      {"mixed colour properties",
       x264 + QStringList{"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_trc", "smpte170m"},
       "64x48", 0, true},
      {"10-bit 4:2:0", x264 + QStringList{"-pix_fmt", "yuv420p10le"}, "64x48", 0, true},
      {"4:2:2", x264 + QStringList{"-pix_fmt", "yuv422p"}, "64x48", 0, true},
      {"4:4:4", x264 + QStringList{"-pix_fmt", "yuv444p"}, "64x48", 0, true},
      {"non-square samples", x264 + QStringList{"-pix_fmt", "yuv420p", "-vf", "setsar=4/3"},
       "64x48", 0, true},
      {"rotated", x264 + QStringList{"-pix_fmt", "yuv420p"}, "64x48", 90, true},
      {"interlaced: rendered from the source",
       x264 +
           QStringList{"-pix_fmt", "yuv420p", "-flags", "+ildct+ilme", "-x264opts", "interlaced=1"},
       "64x48", 0, false},
  };
  for (const Clip& c : clips) {
    for (const bool sharpen : {false, true}) {
      const QByteArray name = QByteArray(c.name) + (sharpen ? ", sharpened" : "");
      QTest::newRow(name.constData()) << (QStringList{"-f", "lavfi", "-i", src} + c.words) << c.size
                                      << c.rotation << c.kept << sharpen;
    }
  }
}

void tst_FrameCache::realKeptPictureIsTheSame() {
  QFETCH(QStringList, make);
  QFETCH(QString, size);
  QFETCH(int, rotation);
  QFETCH(bool, kept);
  QFETCH(bool, sharpen);
  // The VP9 clip goes into a WebM file; the others into Matroska.
  const QString clip = m_dir->path() + (make.contains("libvpx-vp9") ? "/clip.webm" : "/clip.mkv");
  // The rotation is a property of MP4 files: that clip is made in two steps.
  const QString made = rotation != 0 ? m_dir->path() + "/turned.mp4" : clip;
  if (rotation != 0) {
    const QString flat = m_dir->path() + "/flat.mp4";
    QVERIFY(velmora::test::MakeClip(flat, make));
    QVERIFY(velmora::test::MakeRotatedClip(flat, made, rotation));
  } else {
    QVERIFY(velmora::test::MakeClip(made, make));
  }
  m_client->useRealClient();

  PreviewRequest r;
  r.fileName = made.toStdString();
  // 0.64 s at 25 frames a second is frame 16.
  r.positionText = "00:00:00.64";  // 16 frames after the only keyframe
  r.viewWidth = 100;
  // "64x48" splits at 'x' into the width and height texts.
  r.widthText = size.section('x', 0, 0).toStdString();
  r.heightText = size.section('x', 1, 1).toStdString();
  r.rotation = rotation;
  r.durationText = "00:00:01.00";
  r.options.sharpen = sharpen;
  const QString preview = QString::fromStdString(m_file->path());
  const ShowFrame none = [](const std::string&) {};

  // Each setting: the source's own words, then the same through the cache.
  const QList<ClearnessOptions> settings = [&] {
    ClearnessOptions a = r.options;
    ClearnessOptions b = a;
    b.contrast = 420;
    b.brightness = 130;
    b.saturation = 170;
    b.gamma = 60;
    b.red = 140;
    b.blue = 80;
    ClearnessOptions c = a;
    c.contrast = 150;
    c.green = 190;
    return QList<ClearnessOptions>{a, b, c};
  }();
  int round = 0;
  for (const ClearnessOptions& options : settings) {
    r.options = options;
    ClientFailure code;
    // Each setting is first rendered straight from the source, giving the bitmap that the cached
    // render must match byte for byte.
    QVERIFY2(RenderPreviewFrame(r, *m_file, none, ClientRun{}, code), code.text().c_str());
    const QByteArray direct = ReadAll(preview);
    QVERIFY(direct.startsWith("BM"));
    QVERIFY2(RenderPreviewFrame(r, *m_file, *m_cache, none, ClientRun{}, code),
             code.text().c_str());
    // The round number in the message names the setting that differed.
    QVERIFY2(ReadAll(preview) == direct, qPrintable(QString("setting %1").arg(round)));
    if (!kept) QVERIFY(!m_cache->holds(r.fileName, r.positionText));
    ++round;
  }
  // Clients from 7.1 on write each output's header from a thread of its own;
  // now and then their lines mix and the report does not read, and that one
  // frame goes unkept (the render reads the source). A later render keeps it.
  QCOMPARE(m_cache->holds(r.fileName, r.positionText), kept);
  const QImage picture(preview);
  // The picture is 100 wide, the view width. A 90-degree rotation makes it taller than wide.
  QCOMPARE(picture.width(), 100);
  QCOMPARE(picture.height() > picture.width(), rotation != 0);
}

QTEST_GUILESS_MAIN(tst_FrameCache)
#include "tst_framecache.moc"
