// HDR phone video with the real client: PQ and HLG clips made from the same
// SDR picture are previewed and converted with the colours of that picture,
// the copy is tagged SDR, and the kept decoded frame still renders the very
// bitmap the source gives. A file with two pictures of different transfers,
// or with a cover, is previewed and converted from the picture the client
// renders, with that picture's size and colours.

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include "clearness/PreviewRender.h"
#include "clearness/ToneMap.h"
#include "clearness/ToneMapCheck.h"
#include "client/ProbeMedia.h"
#include "conversion/ConversionRun.h"
#include "support/ClientFixture.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;

Q_DECLARE_METATYPE(velmora::HdrTransfer)

namespace {

constexpr double kSaturationMargin = 0.1;

// Mean HSL saturation of a picture, 0..1.
double MeanSaturation(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* p = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 3) {
      const int hi = std::max({p[0], p[1], p[2]});
      const int lo = std::min({p[0], p[1], p[2]});
      if (hi == lo) continue;
      const double l = (hi + lo) / 510.0;
      sum += (hi - lo) / 255.0 / (1 - std::abs(2 * l - 1));
    }
  }
  return sum / (static_cast<double>(image.width()) * image.height());
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The HDR clip of `sdr` with `transfer`, encoded as phones do: 10-bit HEVC
// at a phone's generous quality, with the HDR10 tags, mastering display and
// content light level. Its 2000 cd/m² peak is not the curve's: a tone map
// that took its peak from this side data, which a frame read back raw does
// not carry, would not render the kept frame identically. The linear step
// names its primaries: 7.1 and later leave an untagged SDR clip's unknown,
// and zscale then finds no path between them.
QStringList HdrWords(const QString& sdr, const QString& transfer) {
  return {"-i",
          sdr,
          "-vf",
          "zscale=t=linear:npl=100:tin=bt709:pin=bt709:min=bt709:p=bt709,format=gbrpf32le,"
          "zscale=p=bt2020:t=" +
              transfer + ":m=bt2020nc:npl=100,format=yuv420p10le",
          "-c:v",
          "libx265",
          "-x265-params",
          "log-level=error:crf=12:colorprim=bt2020:transfer=" + transfer +
              ":colormatrix=bt2020nc:hdr10=1:master-display=G(13250,34500)B(7500,3000)"
              "R(34000,16000)WP(15635,16450)L(20000000,1):max-cll=2000,400"};
}

}  // namespace

class tst_HdrVideo : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void realProbeReadsTheTransfer_data();
  void realProbeReadsTheTransfer();
  void realClientCanToneMap();
  void realPreviewColours_data();
  void realPreviewColours();
  void realCopyColours_data();
  void realCopyColours();
  void realKeptFrameIsIdentical_data();
  void realKeptFrameIsIdentical();
  void realTwoPicturesPreviewTheRenderedOne_data();
  void realTwoPicturesPreviewTheRenderedOne();
  void realTwoPicturesCopyTheRenderedOne_data();
  void realTwoPicturesCopyTheRenderedOne();

 private:
  // The probed record of a clip, with the tone map the load would set.
  Tffinfo probe(const QString& clip);
  // Renders the preview of `info` at 0.6 s; the picture, or a null one.
  QImage preview(const Tffinfo& info, const ClearnessOptions& options = {});
  // The preview's bitmap, byte for byte; empty when the render fails.
  QByteArray previewBytes(const Tffinfo& info);
  void addClipRows();
  void addTwoPictureRows();

  QTemporaryDir* m_clips = nullptr;
  ClientFixture* m_client = nullptr;
  QTemporaryDir* m_dir = nullptr;
  PreviewFile* m_file = nullptr;
  double m_sdrSaturation = 0;
};

void tst_HdrVideo::initTestCase() {
  m_clips = new QTemporaryDir;
  const QString sdr = m_clips->filePath("sdr.mp4");
  QVERIFY(
      velmora::test::MakeClip(sdr, {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2",
                                    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-color_primaries",
                                    "bt709", "-color_trc", "bt709", "-colorspace", "bt709"}));
  QVERIFY(velmora::test::MakeClip(m_clips->filePath("pq.mp4"), HdrWords(sdr, "smpte2084")));
  QVERIFY(velmora::test::MakeClip(m_clips->filePath("hlg.mp4"), HdrWords(sdr, "arib-std-b67")));

  // Two pictures: a large colourful one and a small grey one, each in SDR
  // and PQ; the grey one is the wrong picture wherever it shows.
  const QStringList sdrWords{"-pix_fmt", "yuv420p",    "-c:v",  "libx264",     "-color_primaries",
                             "bt709",    "-color_trc", "bt709", "-colorspace", "bt709"};
  const QString large = m_clips->filePath("large.mp4");
  const QString grey = m_clips->filePath("grey.mp4");
  QVERIFY(velmora::test::MakeClip(
      large,
      QStringList{"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2"} + sdrWords));
  QVERIFY(velmora::test::MakeClip(
      grey,
      QStringList{"-f", "lavfi", "-i", "color=c=gray:size=320x180:rate=25:duration=2"} + sdrWords));
  QVERIFY(velmora::test::MakeClip(m_clips->filePath("large-pq.mp4"), HdrWords(large, "smpte2084")));
  QVERIFY(velmora::test::MakeClip(m_clips->filePath("grey-pq.mp4"), HdrWords(grey, "smpte2084")));
  const auto both = [this](const char* first, const char* second, const char* made) {
    return velmora::test::MakeClip(m_clips->filePath(made),
                                   {"-i", m_clips->filePath(first), "-i", m_clips->filePath(second),
                                    "-map", "0:v", "-map", "1:v", "-c", "copy"});
  };
  QVERIFY(both("grey.mp4", "large-pq.mp4", "sdr-pq.mp4"));
  QVERIFY(both("grey-pq.mp4", "large.mp4", "pq-sdr.mp4"));
  // A portrait phone clip with sound and a landscape cover.
  const QString portrait = m_clips->filePath("portrait.mp4");
  QVERIFY(velmora::test::MakeClip(
      portrait, QStringList{"-f", "lavfi", "-i", "testsrc2=size=360x640:rate=25:duration=2", "-f",
                            "lavfi", "-i", "sine=duration=2", "-shortest"} +
                    sdrWords));
  const QString picture = m_clips->filePath("cover.png");
  QVERIFY(velmora::test::MakeClip(picture,
                                  {"-f", "lavfi", "-i", "testsrc=size=640x360", "-frames:v", "1"}));
  QVERIFY(velmora::test::MakeClip(m_clips->filePath("cover.mp4"),
                                  {"-i", portrait, "-i", picture, "-map", "0", "-map", "1", "-c",
                                   "copy", "-c:v:1", "png", "-disposition:v:1", "attached_pic"}));
}

void tst_HdrVideo::cleanupTestCase() {
  delete m_clips;
}

void tst_HdrVideo::init() {
  m_client = new ClientFixture;
  m_client->useRealClient();
  m_dir = new QTemporaryDir;
  m_file = new PreviewFile(m_dir->path().toStdString());
  // The SDR picture's own preview is what the HDR ones are held against.
  if (m_sdrSaturation == 0) {
    const QImage sdr = preview(probe(m_clips->filePath("sdr.mp4")));
    QVERIFY(!sdr.isNull());
    m_sdrSaturation = MeanSaturation(sdr);
    QVERIFY2(m_sdrSaturation > 0.5, qPrintable(QString::number(m_sdrSaturation)));
  }
}

void tst_HdrVideo::cleanup() {
  delete m_file;
  delete m_dir;
  delete m_client;
  QVERIFY(velmora::test::ChildProcesses().empty());
}

Tffinfo tst_HdrVideo::probe(const QString& clip) {
  Tffinfo info;
  ClientFailure code;
  std::string output;
  if (!ProbeMedia(clip.toStdString(), code, info, output)) {
    qWarning("probe failed: %s", code.text().c_str());
    return info;
  }
  info.FileName = clip.toStdString();
  bool canToneMap = false;
  if (info.Colours.transfer != HdrTransfer::None && CheckToneMapping(canToneMap) && canToneMap)
    info.ToneMap = ToneMapFilter(info.Colours);
  return info;
}

QImage tst_HdrVideo::preview(const Tffinfo& info, const ClearnessOptions& options) {
  const PreviewRequest r = PreviewRequestFor(info, "00:00:00.60", 320, 1, options);
  ClientFailure code;
  if (!RenderPreviewFrame(
          r, *m_file, [](const std::string&) {}, ClientRun{}, code)) {
    qWarning("preview failed: %s", code.text().c_str());
    return {};
  }
  return QImage(QString::fromStdString(m_file->path()));
}

QByteArray tst_HdrVideo::previewBytes(const Tffinfo& info) {
  if (preview(info).isNull()) return {};
  return ReadAll(QString::fromStdString(m_file->path()));
}

void tst_HdrVideo::addClipRows() {
  QTest::addColumn<QString>("clip");
  QTest::newRow("PQ") << "pq.mp4";
  QTest::newRow("HLG") << "hlg.mp4";
}

void tst_HdrVideo::addTwoPictureRows() {
  QTest::addColumn<QString>("clip");
  QTest::addColumn<QString>("alone");  // the rendered picture in a file of its own
  QTest::addColumn<HdrTransfer>("transfer");
  QTest::addColumn<QSize>("size");
  QTest::newRow("a small SDR picture, then a large PQ one")
      << "sdr-pq.mp4"
      << "large-pq.mp4" << HdrTransfer::Pq << QSize(640, 360);
  QTest::newRow("a small PQ picture, then a large SDR one")
      << "pq-sdr.mp4"
      << "large.mp4" << HdrTransfer::None << QSize(640, 360);
  QTest::newRow("a portrait picture with a landscape cover")
      << "cover.mp4"
      << "portrait.mp4" << HdrTransfer::None << QSize(360, 640);
}

void tst_HdrVideo::realProbeReadsTheTransfer_data() {
  QTest::addColumn<QString>("clip");
  QTest::addColumn<HdrTransfer>("transfer");
  QTest::newRow("SDR") << "sdr.mp4" << HdrTransfer::None;
  QTest::newRow("PQ") << "pq.mp4" << HdrTransfer::Pq;
  QTest::newRow("HLG") << "hlg.mp4" << HdrTransfer::Hlg;
}

void tst_HdrVideo::realProbeReadsTheTransfer() {
  QFETCH(QString, clip);
  QFETCH(HdrTransfer, transfer);
  const Tffinfo info = probe(m_clips->filePath(clip));
  QCOMPARE(info.Colours.transfer, transfer);
  QVERIFY(!info.Colours.fullRange);
  // An SDR video keeps the eq's words alone.
  if (transfer == HdrTransfer::None) QVERIFY(info.ToneMap.empty());
}

void tst_HdrVideo::realClientCanToneMap() {
  // The filter list's answer is the client's: it can tone-map exactly when
  // the tone map's words run.
  bool canToneMap = false;
  QVERIFY(CheckToneMapping(canToneMap));
  int code = -1;
  const QByteArray out = velmora::test::RunFfmpeg(
      {"-hide_banner", "-v", "error", "-i", m_clips->filePath("pq.mp4"), "-frames:v", "1", "-vf",
       QString::fromStdString(ToneMapFilter({HdrTransfer::Pq, false})), "-f", "null", "-"},
      &code);
  QCOMPARE(canToneMap, code == 0);
  if (!canToneMap) qWarning("this client cannot tone-map: %s", out.constData());
}

void tst_HdrVideo::realPreviewColours_data() {
  addClipRows();
}

void tst_HdrVideo::realPreviewColours() {
  QFETCH(QString, clip);
  Tffinfo info = probe(m_clips->filePath(clip));
  if (info.ToneMap.empty()) QSKIP("this client cannot tone-map (see realClientCanToneMap)");
  const QImage mapped = preview(info);
  QVERIFY(!mapped.isNull());
  QCOMPARE(mapped.size(), QSize(320, 180));
  const double saturation = MeanSaturation(mapped);
  qInfo("preview saturation %.3f, SDR picture %.3f", saturation, m_sdrSaturation);
  QVERIFY2(std::abs(saturation - m_sdrSaturation) < kSaturationMargin,
           qPrintable(QString("%1 against %2").arg(saturation).arg(m_sdrSaturation)));

  // The eq alone shows the washed-out picture this guards against.
  info.ToneMap.clear();
  const QImage plain = preview(info);
  QVERIFY(!plain.isNull());
  qInfo("without the tone map %.3f", MeanSaturation(plain));
  QVERIFY(std::abs(MeanSaturation(plain) - m_sdrSaturation) > kSaturationMargin);
}

void tst_HdrVideo::realCopyColours_data() {
  addClipRows();
}

void tst_HdrVideo::realCopyColours() {
  QFETCH(QString, clip);
  ConversionRequest request;
  request.info = probe(m_clips->filePath(clip));
  if (request.info.ToneMap.empty()) QSKIP("this client cannot tone-map (see realClientCanToneMap)");
  request.output = m_dir->filePath("copy.mp4").toStdString();
  ClientFailure failure;
  QCOMPARE(RunConversion(request, {}, ClientRun{}, failure), ConversionOutcome::Succeeded);

  // Tagged BT.709, 8-bit, no HDR tags or mastering data left.
  const QByteArray report = velmora::test::RunFfmpeg(
      {"-hide_banner", "-i", m_dir->filePath("copy.mp4"), "-frames:v", "1", "-f", "null", "-"});
  QVERIFY2(report.contains("yuv420p(tv, bt709, progressive)"), report.constData());
  const Tffinfo copy = probe(m_dir->filePath("copy.mp4"));
  QCOMPARE(copy.Colours.transfer, HdrTransfer::None);
  // The frames carry no mastering data either; the source's do, as a phone's.
  // Lower case: 5.1 says "mastering display", 7.1 and later "Mastering display metadata".
  const auto frameSideData = [](const QString& video) {
    return velmora::test::RunFfmpeg({"-hide_banner", "-i", video, "-frames:v", "1", "-vf",
                                     "showinfo", "-f", "null", "-"})
        .toLower();
  };
  QVERIFY(frameSideData(QString::fromStdString(request.info.FileName))
              .contains("side data - mastering display"));
  const QByteArray copied = frameSideData(m_dir->filePath("copy.mp4"));
  QVERIFY(copied.contains("showinfo"));
  QVERIFY2(!copied.contains("mastering display") && !copied.contains("content light level"),
           copied.constData());

  // The copy, shown as it is, has the SDR picture's colours.
  int code = 0;
  const QString frame = m_dir->filePath("frame.png");
  velmora::test::RunFfmpeg({"-hide_banner", "-v", "error", "-y", "-ss", "0.6", "-i",
                            m_dir->filePath("copy.mp4"), "-frames:v", "1", frame},
                           &code);
  QCOMPARE(code, 0);
  const double saturation = MeanSaturation(QImage(frame));
  qInfo("copy saturation %.3f, SDR picture %.3f", saturation, m_sdrSaturation);
  QVERIFY2(std::abs(saturation - m_sdrSaturation) < kSaturationMargin,
           qPrintable(QString("%1 against %2").arg(saturation).arg(m_sdrSaturation)));
}

void tst_HdrVideo::realKeptFrameIsIdentical_data() {
  addClipRows();
  QTest::newRow("PQ, the second of two pictures") << "sdr-pq.mp4";
  QTest::newRow("SDR beside a cover") << "cover.mp4";
}

void tst_HdrVideo::realKeptFrameIsIdentical() {
  QFETCH(QString, clip);
  const Tffinfo info = probe(m_clips->filePath(clip));
  if (info.ToneMap.empty() && info.Colours.transfer != HdrTransfer::None)
    QSKIP("this client cannot tone-map (see realClientCanToneMap)");
  PreviewRequest r = PreviewRequestFor(info, "00:00:00.64", 100);
  const ShowFrame none = [](const std::string&) {};
  const QString picture = QString::fromStdString(m_file->path());
  FrameCache cache;

  ClearnessOptions changed;
  changed.contrast = 420;
  changed.saturation = 170;
  changed.gamma = 60;
  changed.red = 140;
  ClearnessOptions sharp;
  sharp.sharpen = true;
  int round = 0;
  for (const ClearnessOptions& options : {ClearnessOptions{}, changed, sharp}) {
    r.options = options;
    ClientFailure code;
    QVERIFY2(RenderPreviewFrame(r, *m_file, none, ClientRun{}, code), code.text().c_str());
    const QByteArray direct = ReadAll(picture);
    QVERIFY(direct.startsWith("BM"));
    QVERIFY2(RenderPreviewFrame(r, *m_file, cache, none, ClientRun{}, code), code.text().c_str());
    // The first round writes the frame; the later ones read it.
    QVERIFY2(ReadAll(picture) == direct, qPrintable(QString("setting %1").arg(round)));
    QVERIFY(cache.holds(r.fileName, r.positionText));
    ++round;
  }
}

void tst_HdrVideo::realTwoPicturesPreviewTheRenderedOne_data() {
  addTwoPictureRows();
}

void tst_HdrVideo::realTwoPicturesPreviewTheRenderedOne() {
  QFETCH(QString, clip);
  QFETCH(QString, alone);
  QFETCH(HdrTransfer, transfer);
  QFETCH(QSize, size);
  const Tffinfo info = probe(m_clips->filePath(clip));
  QCOMPARE(QSize(QByteArray::fromStdString(info.Width).toInt(),
                 QByteArray::fromStdString(info.Height).toInt()),
           size);
  QCOMPARE(info.Colours.transfer, transfer);
  if (transfer != HdrTransfer::None && info.ToneMap.empty())
    QSKIP("this client cannot tone-map (see realClientCanToneMap)");

  // The very bitmap of the rendered picture on its own, at its own size.
  const QImage shown = preview(info);
  QCOMPARE(shown.size(), QSize(320, (size.height() * 320 + size.width() / 2) / size.width()));
  const QByteArray bytes = ReadAll(QString::fromStdString(m_file->path()));
  const QByteArray own = previewBytes(probe(m_clips->filePath(alone)));
  QVERIFY(!own.isEmpty());
  QVERIFY(bytes == own);
  const double saturation = MeanSaturation(shown);
  qInfo("preview saturation %.3f, SDR picture %.3f", saturation, m_sdrSaturation);
  QVERIFY2(std::abs(saturation - m_sdrSaturation) < kSaturationMargin,
           qPrintable(QString("%1 against %2").arg(saturation).arg(m_sdrSaturation)));
}

void tst_HdrVideo::realTwoPicturesCopyTheRenderedOne_data() {
  addTwoPictureRows();
}

void tst_HdrVideo::realTwoPicturesCopyTheRenderedOne() {
  QFETCH(QString, clip);
  QFETCH(HdrTransfer, transfer);
  QFETCH(QSize, size);
  ConversionRequest request;
  request.info = probe(m_clips->filePath(clip));
  if (transfer != HdrTransfer::None && request.info.ToneMap.empty())
    QSKIP("this client cannot tone-map (see realClientCanToneMap)");
  request.output = m_dir->filePath("copy.mp4").toStdString();
  ClientFailure failure;
  QCOMPARE(RunConversion(request, {}, ClientRun{}, failure), ConversionOutcome::Succeeded);

  // One picture, the rendered one, in SDR; the sound stays.
  const Tffinfo copy = probe(m_dir->filePath("copy.mp4"));
  QCOMPARE(copy.Streams.count(StreamKind::Video), 1);
  QCOMPARE(QSize(QByteArray::fromStdString(copy.Width).toInt(),
                 QByteArray::fromStdString(copy.Height).toInt()),
           size);
  QCOMPARE(copy.Colours.transfer, HdrTransfer::None);
  QCOMPARE(copy.Streams.count(StreamKind::Audio), request.info.Streams.count(StreamKind::Audio));
  int code = 0;
  const QString frame = m_dir->filePath("frame.png");
  velmora::test::RunFfmpeg({"-hide_banner", "-v", "error", "-y", "-ss", "0.6", "-i",
                            m_dir->filePath("copy.mp4"), "-frames:v", "1", frame},
                           &code);
  QCOMPARE(code, 0);
  const double saturation = MeanSaturation(QImage(frame));
  qInfo("copy saturation %.3f, SDR picture %.3f", saturation, m_sdrSaturation);
  QVERIFY2(std::abs(saturation - m_sdrSaturation) < kSaturationMargin,
           qPrintable(QString("%1 against %2").arg(saturation).arg(m_sdrSaturation)));
}

QTEST_GUILESS_MAIN(tst_HdrVideo)
#include "tst_hdrvideo.moc"
