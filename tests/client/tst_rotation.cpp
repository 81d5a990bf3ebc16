// Rotated videos: the probe reads the display rotation, and the preview asks
// the client for the upright picture's size.

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include "clearness/PreviewRender.h"
#include "client/ProbeMedia.h"
#include "client/Rotation.h"
#include "client/Tffinfo.h"
#include "support/ClientFixture.h"
#include "support/ClientTranscripts.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;

namespace {

// A probe report's input header for one 640x360 video stream with no rotation lines. Each row's
// tail is appended right after the stream's Metadata block, so lines indented like side data land
// inside the first video stream's section.
const char* const kHeader =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'phone.mp4':\n"
    "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1205 kb/s\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), "
    "640x360 [SAR 1:1 DAR 16:9], 1000 kb/s, 30 fps, 30 tbr, 15360 tbn (default)\n"
    "    Metadata:\n"
    "      handler_name    : VideoHandler\n";

// The size of the picture the real client renders for `clip` at 0.5 s, in a
// view 644 pixels wide; an empty size when the render fails.
QSize PreviewSize(const QString& clip, const Tffinfo& info, const QString& folder) {
  PreviewFile file(folder.toStdString());
  // The request is built from the probe result at 0.5 s for a 644-pixel-wide view. The clip path
  // is written into it afterwards, so the render reads `clip`.
  PreviewRequest request = PreviewRequestFor(info, "00:00:00.50", 644);
  request.fileName = clip.toStdString();
  ClientFailure code;
  // The string callback discards whatever it is given. On failure `code` carries the text that is
  // logged, and the empty QSize returned, (-1,-1), matches no expected size.
  if (!RenderPreviewFrame(
          request, file, [](const std::string&) {}, ClientRun{}, code)) {
    qWarning("render failed: %s", code.text().c_str());
    return {};
  }
  // The size comes from the image the render wrote at `file.path()`. A file QImage cannot read
  // gives a null image of size 0x0, which also fails every comparison.
  return QImage(QString::fromStdString(file.path())).size();
}

}  // namespace

// Each `_data` slot fills the table that its namesake slot runs once per row.
class tst_Rotation : public QObject {
  Q_OBJECT

 private slots:
  void readsTheRotation_data();
  void readsTheRotation();
  void noVideoStreamNoRotation();
  void eachClientsTranscript_data();
  void eachClientsTranscript();
  void quarterTurns_data();
  void quarterTurns();
  void probeKeepsTheStoredSize();
  void previewAsksForTheUprightSize_data();
  void previewAsksForTheUprightSize();
  void realRotatedClipPreviewsUpright();
  void realRotationOfAnotherStreamIsNotThePreviews();
  void realRotateTagDoesNotTurn();
};

// Rows pair a tail appended to kHeader with the rotation ReadRotation must return. Zero means no
// turn, including for every tag, foreign stream or unreadable figure.
void tst_Rotation::readsTheRotation_data() {
  QTest::addColumn<QByteArray>("tail");
  QTest::addColumn<int>("degrees");
  QTest::newRow("none") << QByteArray() << 0;
  QTest::newRow("display matrix, 5.1 and 7.1")
      << QByteArray("    Side data:\n      displaymatrix: rotation of -90.00 degrees\n") << -90;
  // A line ending in "\r\n" must still yield its figure.
  QTest::newRow("display matrix, positive")
      << QByteArray("    Side data:\n      displaymatrix: rotation of 90.00 degrees\r\n") << 90;
  QTest::newRow("display matrix, half turn")
      << QByteArray("    Side data:\n      displaymatrix: rotation of 180.00 degrees\n") << 180;
  // The figure is rounded to the nearest whole degree: -33.69 gives -34, not -33.
  QTest::newRow("display matrix, odd angle")
      << QByteArray("    Side data:\n      displaymatrix: rotation of -33.69 degrees\n") << -34;
  // A tag is the file's own text; 5.1 and later turn the picture by the
  // matrix alone (realRotateTagDoesNotTurn).
  QTest::newRow("a rotate tag does not count") << QByteArray("      rotate          : 90\n") << 0;
  QTest::newRow("a rotate tag of 270 does not count")
      << QByteArray("      rotate          : 270\n") << 0;
  QTest::newRow("the matrix, whatever the tag says")
      << QByteArray(
             "      rotate          : 90\n"
             "    Side data:\n      displaymatrix: rotation of -90.00 degrees\n")
      << -90;
  // Without a "Side data:" heading above it, a matrix-like line is only a metadata key.
  QTest::newRow("a metadata key that reads like a matrix")
      << QByteArray("      displaymatrix: rotation of 90.00 degrees\n") << 0;
  // Continuation lines of a wrapped metadata value start with ":", so they are never read as a
  // side-data section.
  QTest::newRow("a title over two lines that reads like side data")
      << QByteArray(
             "      title           : x\n"
             "                      : Side data:\n"
             "                      :   displaymatrix: rotation of 90.00 degrees\n")
      << 0;
  // Once the first matrix is read, later ones in the same section are ignored.
  QTest::newRow("the first matrix of the side data")
      << QByteArray(
             "    Side data:\n      displaymatrix: rotation of 90.00 degrees\n"
             "      displaymatrix: rotation of 180.00 degrees\n")
      << 90;
  // The label is matched without regard to case, as this row and the next show.
  QTest::newRow("display matrix, 9.0's label")
      << QByteArray("    Side data:\n      Display Matrix: rotation of -90.00 degrees\n") << -90;
  QTest::newRow("display matrix, the label in capitals")
      << QByteArray("    Side data:\n      DISPLAY MATRIX: ROTATION OF 90.00 DEGREES\n") << 90;
  // A matrix that follows a second stream's header belongs to that stream, not to stream 0:0.
  QTest::newRow("another stream's matrix")
      << QByteArray(
             "  Stream #0:1[0x2](und): Video: h264, yuv420p, 64x36, 25 fps\n"
             "    Side data:\n      Display Matrix: rotation of -90.00 degrees\n")
      << 0;
  QTest::newRow("the audio stream's tag")
      << QByteArray(
             "  Stream #0:1[0x2](und): Audio: aac (LC), 44100 Hz, mono\n"
             "    Metadata:\n      rotate          : 90\n")
      << 0;
  QTest::newRow("the first stream's matrix, not the next one's")
      << QByteArray(
             "    Side data:\n      displaymatrix: rotation of 90.00 degrees\n"
             "  Stream #0:1[0x2](und): Video: h264, yuv420p, 64x36, 25 fps\n"
             "    Side data:\n      displaymatrix: rotation of 180.00 degrees\n")
      << 90;
  // Lines after "Output #0" describe what the tool writes, not the input, so they are ignored.
  QTest::newRow("after the input: the output's lines")
      << QByteArray(
             "Output #0, mp4, to 'x.mp4':\n"
             "  Stream #0:0: Video: h264, yuv420p, 64x36\n"
             "      displaymatrix: rotation of -90.00 degrees\n")
      << 0;
  // A figure that does not parse, or is too large to be an angle, gives 0 rather than a wrong
  // turn.
  QTest::newRow("matrix figure unreadable")
      << QByteArray("    Side data:\n      displaymatrix: rotation of nan degrees\n") << 0;
  QTest::newRow("absurd figure")
      << QByteArray("    Side data:\n      displaymatrix: rotation of 1e300 degrees\n") << 0;
  QTest::newRow("a title that says rotate")
      << QByteArray("      title           : rotate : 90\n") << 0;
  QTest::newRow("a key that only starts so") << QByteArray("      rotated         : 90\n") << 0;
}

void tst_Rotation::readsTheRotation() {
  QFETCH(QByteArray, tail);
  QFETCH(int, degrees);
  // kHeader is a `const char*`, so adding the `std::string` tail builds the whole report.
  QCOMPARE(ReadRotation(kHeader + tail.toStdString()), degrees);
}

void tst_Rotation::noVideoStreamNoRotation() {
  // A matrix outside any video stream's lines: an audio-only report, a
  // stream-less one.
  QCOMPARE(ReadRotation("Input #0, mp3, from 'a.mp3':\n  Stream #0:0: Audio: mp3, 44100 Hz\n"
                        "    Side data:\n      displaymatrix: rotation of -90.00 degrees\n"),
           0);
  // No "Input" header and no stream line at all, only the side data.
  QCOMPARE(ReadRotation("    Side data:\n      Display Matrix: rotation of -90.00 degrees\n"), 0);
}

// One set of rows for each stored transcript version. In every clip only the first video stream
// decides `turned`, so a turn on the second stream alone reads as upright.
void tst_Rotation::eachClientsTranscript_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("turned");
  for (const QString& v : velmora::test::TranscriptVersions()) {
    QTest::addRow("%s, one turned stream", qPrintable(v)) << v << "probe-rotated" << true;
    QTest::addRow("%s, the first of two turned", qPrintable(v))
        << v << "probe-first-rotated" << true;
    QTest::addRow("%s, the second of two turned", qPrintable(v))
        << v << "probe-second-rotated" << false;
  }
}

void tst_Rotation::eachClientsTranscript() {
  QFETCH(QString, version);
  QFETCH(QString, name);
  QFETCH(bool, turned);
  const QByteArray report = velmora::test::Transcript(version, name);
  // An empty report means the transcript was not found. The test stops here rather than parsing
  // nothing.
  QVERIFY(!report.isEmpty());
  Tffinfo info;
  QVERIFY(ReadProbeOutput(report.toStdString(), info));
  // Each transcript is of a 1-second, 64x36 clip, and the probe reports the stored size whether
  // turned or not.
  QCOMPARE(info.Duration, std::string("00:00:01.00"));
  QCOMPARE(info.Width, std::string("64"));
  QCOMPARE(info.Height, std::string("36"));
  // Both checks hold together because these transcripts carry either a quarter turn or no rotation
  // at all.
  QCOMPARE(IsQuarterTurn(info.Rotation), turned);
  QCOMPARE(info.Rotation != 0, turned);
}

// Only odd multiples of 90 swap width and height. The rows check 180, 360 and 45 do not, and that
// 270 and -270 do.
void tst_Rotation::quarterTurns_data() {
  QTest::addColumn<int>("degrees");
  QTest::addColumn<bool>("swaps");
  QTest::newRow("0") << 0 << false;
  QTest::newRow("90") << 90 << true;
  QTest::newRow("-90") << -90 << true;
  QTest::newRow("180") << 180 << false;
  QTest::newRow("270") << 270 << true;
  QTest::newRow("-270") << -270 << true;
  QTest::newRow("360") << 360 << false;
  QTest::newRow("45") << 45 << false;
}

void tst_Rotation::quarterTurns() {
  QFETCH(int, degrees);
  QFETCH(bool, swaps);
  QCOMPARE(IsQuarterTurn(degrees), swaps);
}

void tst_Rotation::probeKeepsTheStoredSize() {
  Tffinfo info;
  // The size stays as stored (640x360) even though the matrix turns it. The turn is carried
  // separately in Rotation.
  QVERIFY(ReadProbeOutput(
      std::string(kHeader) + "    Side data:\n      displaymatrix: rotation of -90.00 degrees\n",
      info));
  QCOMPARE(info.Width, std::string("640"));
  QCOMPARE(info.Height, std::string("360"));
  QCOMPARE(info.Rotation, -90);
}

// With a 644-pixel view and a stored size of 640x360, the upright height is 644*360/640 = 362.25,
// giving 362. A quarter turn makes the picture 360x640, so 644*640/360 = 1144.9 gives 1145.
void tst_Rotation::previewAsksForTheUprightSize_data() {
  QTest::addColumn<int>("rotation");
  QTest::addColumn<QByteArray>("size");
  QTest::newRow("upright") << 0 << QByteArray("644x362");
  QTest::newRow("a quarter turn") << 90 << QByteArray("644x1145");
  QTest::newRow("the other way") << -90 << QByteArray("644x1145");
  QTest::newRow("three quarters") << 270 << QByteArray("644x1145");
  QTest::newRow("upside down") << 180 << QByteArray("644x362");
}

void tst_Rotation::previewAsksForTheUprightSize() {
  QFETCH(int, rotation);
  QFETCH(QByteArray, size);
  ClientFixture client;
  QTemporaryDir dir;
  PreviewFile file(dir.path().toStdString());
  // The fixture runs this script in place of the client and records the arguments of its last run.
  client.setScript("write BM\n");
  PreviewRequest request;
  request.fileName = "/videos/phone.mp4";
  request.positionText = "00:00:05.00";
  request.viewWidth = 644;
  request.widthText = "640";
  request.heightText = "360";
  request.rotation = rotation;
  ClientFailure code;
  QVERIFY(RenderPreviewFrame(
      request, file, [](const std::string&) {}, ClientRun{}, code));
  const QList<QByteArray> words = client.lastRun();
  // The size follows the "-s" argument. If "-s" were absent, indexOf gives -1 and the first word
  // is compared instead, which fails.
  QCOMPARE(words.at(words.indexOf("-s") + 1), size);
}

void tst_Rotation::realRotatedClipPreviewsUpright() {
  // Stored 64x36, shown turned a quarter: the copy takes the display matrix.
  QTemporaryDir dir;
  const QString flat = dir.filePath("flat.mp4");
  const QString phone = dir.filePath("phone.mp4");
  // The test clip is 64x36, 1 second at 25 fps, made by the real tool.
  QVERIFY(velmora::test::MakeClip(
      flat, {"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=1", "-c:v", "libx264"}));
  QVERIFY(velmora::test::MakeRotatedClip(flat, phone, 90));

  ClientFixture client;
  client.useRealClient();
  Tffinfo info;
  ClientFailure code;
  std::string output;
  QVERIFY2(ProbeMedia(phone.toStdString(), code, info, output, {}), code.text().c_str());
  QCOMPARE(info.Width, std::string("64"));
  QCOMPARE(info.Height, std::string("36"));
  // Only the turn's parity matters here, since the rotated copy's sign may read as 90 or -90.
  QVERIFY(IsQuarterTurn(info.Rotation));

  // Upright the picture is 36x64, so 644*64/36 = 1144.9 gives 1145, the same height as the 640x360
  // case.
  QCOMPARE(PreviewSize(phone, info, dir.path()), QSize(644, 1145));
}

void tst_Rotation::realRotationOfAnotherStreamIsNotThePreviews() {
  // Two video streams, the second turned: the preview shows the first one,
  // upright as stored.
  QTemporaryDir dir;
  const QString flat = dir.filePath("flat.mp4");
  const QString turned = dir.filePath("turned.mp4");
  const QString both = dir.filePath("both.mp4");
  QVERIFY(velmora::test::MakeClip(
      flat, {"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=1", "-c:v", "libx264"}));
  QVERIFY(velmora::test::MakeRotatedClip(flat, turned, 90));
  // Stream copy keeps each input's video, with its matrix, as two streams of one file: the flat
  // one first, then the turned one.
  QVERIFY(velmora::test::MakeClip(
      both, {"-i", flat, "-i", turned, "-map", "0:v", "-map", "1:v", "-c", "copy"}));

  ClientFixture client;
  client.useRealClient();
  Tffinfo info;
  ClientFailure code;
  std::string output;
  QVERIFY2(ProbeMedia(both.toStdString(), code, info, output, {}), code.text().c_str());
  // The turn of stream 1 must not leak into the rotation of the stream the preview shows.
  QCOMPARE(info.Rotation, 0);

  // The stored 64x36 scaled to 644 wide: 644*36/64 = 362.25 gives 362.
  QCOMPARE(PreviewSize(both, info, dir.path()), QSize(644, 362));
}

void tst_Rotation::realRotateTagDoesNotTurn() {
  // Matroska tags are free text: a stream tag "rotate" is no display matrix,
  // and the client shows the picture as stored.
  QTemporaryDir dir;
  QFile tags(dir.filePath("tags.txt"));
  QVERIFY(tags.open(QIODevice::WriteOnly));
  // An ffmpeg metadata file with one stream section holding the tag. The -map_metadata option
  // below copies it onto the output's first video stream.
  tags.write(";FFMETADATA1\n[STREAM]\nrotate=90\n");
  tags.close();
  const QString written = dir.filePath("written.mkv");
  QVERIFY(velmora::test::MakeClip(
      written, {"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=1", "-i", tags.fileName(), "-map", "0",
                "-map_metadata:s:v:0", "1:s:0", "-c:v", "libx264"}));
  // The muxer writes tag names in capitals; the tag is put as a file may hold it.
  QFile in(written);
  QVERIFY(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  // Exactly one match means the replacement below touches only the tag. Replacing with a string of
  // the same length keeps every byte offset in the file unchanged.
  QCOMPARE(bytes.count("ROTATE"), 1);
  const QString tagged = dir.filePath("tagged.mkv");
  QFile out(tagged);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write(bytes.replace("ROTATE", "rotate"));
  out.close();

  ClientFixture client;
  client.useRealClient();
  Tffinfo info;
  ClientFailure code;
  std::string output;
  QVERIFY2(ProbeMedia(tagged.toStdString(), code, info, output, {}), code.text().c_str());
  // The tag line appears in the probe output, so the zero below comes from ignoring the tag, not
  // from missing it.
  QVERIFY2(QByteArray::fromStdString(output).contains("rotate          : 90"), output.c_str());
  QCOMPARE(info.Rotation, 0);
  QCOMPARE(PreviewSize(tagged, info, dir.path()), QSize(644, 362));
  // The client's own picture, unscaled, is not turned either.
  int status = -1;
  // The first frame is decoded straight to PNG without scaling. Its stored 64x36 size shows the
  // tool itself did not turn the picture.
  velmora::test::RunFfmpeg(
      {"-hide_banner", "-y", "-i", tagged, "-frames:v", "1", dir.filePath("frame.png")}, &status);
  QCOMPARE(status, 0);
  QCOMPARE(QImage(dir.filePath("frame.png")).size(), QSize(64, 36));
}

// A QCoreApplication main: QImage loads files without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_Rotation)
#include "tst_rotation.moc"
