// The media probe: reading ffmpeg's "-i" output into Tffinfo. Real output of
// the installed ffmpeg for clips made here, hand-made outputs for what ffmpeg
// will not print, a slow word-for-word reading of the rules as an oracle for
// generated texts, and ProbeMedia through the runner with the scripted and the
// real client.

#include <QtTest>

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <string>

#include "client/AsClientPrints.h"
#include "client/ProbeMedia.h"
#include "client/Tffinfo.h"
#include "support/ClientFixture.h"
#include "support/CpuTime.h"
#include "support/MediaClips.h"
#include "support/ProbeReference.h"

using namespace velmora;
using velmora::test::ClientFixture;

namespace {

// Wraps a std::string field as a QByteArray so it can be compared and printed by QCOMPARE.
QByteArray Q(const std::string& s) {
  return QByteArray::fromStdString(s);
}

// `lines` as the lines of input #0.
QByteArray In(const QByteArray& lines) {
  // The format list and the name 'a.mp4' are fixed. Rows supply everything after the input line.
  return "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n" + lines;
}

// All of a reading's outcome in one text, so that a mismatch shows every field.
QByteArray Describe(const Tffinfo& info, bool ok) {
  // The values are bracketed so that empty values and stray spaces or line ends show. FileName,
  // VideoStream and the return value are included, so a difference in any of them fails the
  // comparison and shows in the message.
  return "FileName=[" + Q(info.FileName) + "] Duration=[" + Q(info.Duration) + "] Bitrate=[" +
         Q(info.Bitrate) + "] VideoBitrate=[" + Q(info.VideoBitrate) + "] Width=[" + Q(info.Width) +
         "] Height=[" + Q(info.Height) + "] VideoStream=" + QByteArray::number(info.VideoStream) +
         " ok=" + (ok ? "1" : "0");
}

// Escapes newline, carriage return and tab so that a generated text fits on one line of a failure
// message. Every other byte, control bytes included, is copied as it is.
QByteArray Visible(const std::string& text) {
  QByteArray out;
  for (const char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// What ffmpeg printed, read with patterns of its own line layout.
struct Printed {
  QByteArray duration;
  QByteArray bitrate;
  QByteArray videoBitrate;
  QByteArray width;
  QByteArray height;
};

// A reading independent of ReadProbeOutput, used to prove that the clips really print the figures
// the rows expect before the probe is compared with it.
Printed ReadPrinted(const QByteArray& text) {
  const QString s = QString::fromUtf8(text);
  Printed p;
  // Takes the first "Duration:" anywhere, up to a comma or line end, and trims it. The text file
  // has none, so its duration stays empty.
  const auto d = QRegularExpression(QStringLiteral("Duration: ([^,\\n]*),")).match(s);
  if (d.hasMatch()) p.duration = d.captured(1).trimmed().toUtf8();
  // Takes the first "bitrate: N kb/s". A printed "N/A" does not match, which leaves the bit rate
  // empty.
  const auto b = QRegularExpression(QStringLiteral("bitrate: (\\d+) kb/s")).match(s);
  if (b.hasMatch()) p.bitrate = b.captured(1).toUtf8();
  // The picture rendered: the largest video stream that is no cover, a
  // default one counting 5000000 pixels more.
  long long best = 0;
  // The pattern allows any indentation, only input #0, any bracket or language text after the
  // index, and the Video kind.
  const QRegularExpression videoLine(QStringLiteral("^ *Stream #0:\\d+\\S*: Video: .*$"),
                                     QRegularExpression::MultilineOption);
  for (const QRegularExpressionMatch& line : videoLine.globalMatch(s)) {
    const QString l = line.captured(0);
    // A size needs ", " before it and a space or comma after it. This is why a codec tag such as
    // "(avc1 / 0x31637661)" is not read as a size.
    const auto size = QRegularExpression(QStringLiteral(", (\\d+)x(\\d+)[ ,]")).match(l);
    // A cover is recognised by its line ending in "(attached pic)".
    if (size.hasMatch() && !l.endsWith(QStringLiteral("(attached pic)"))) {
      const long long score = size.captured(1).toLongLong() * size.captured(2).toLongLong() +
                              (l.contains(QStringLiteral(" (default)")) ? 5000000 : 0);
      // The comparison is strictly greater, so of equal scores the first one stays. For
      // two-video.mp4, 320x100 with the default weight scores 5032000, against 38400 for 160x240.
      if (score > best) {
        best = score;
        p.width = size.captured(1).toUtf8();
        p.height = size.captured(2).toUtf8();
      }
    }
    // Every video line with a kb/s figure overwrites the last, so the final one wins, whichever
    // picture was chosen for the size.
    const auto rate = QRegularExpression(QStringLiteral(", (\\d+) kb/s")).match(l);
    if (rate.hasMatch()) p.videoBitrate = rate.captured(1).toUtf8();
  }
  return p;
}

// Arguments that make a lavfi filter description an input, so clips can be generated without
// source files.
QStringList Lavfi(const QString& source) {
  return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

}  // namespace

// initTestCase generates the clips the real-client rows read. The slots from
// probeThroughRunnerKeepsOutputVerbatim on call ProbeMedia through a ClientFixture, either
// scripted or with the real client.
class tst_Probe : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void realFfmpegOutput_data();
  void realFfmpegOutput();
  void edgeCases_data();
  void edgeCases();
  void fieldsNotFoundAreNotWritten();
  void fileTextIsNeverAFigure_data();
  void fileTextIsNeverAFigure();
  void matchesTheRulesOnGeneratedTexts();
  void hostileOutputIsReadInLinearTime();
  void echoedPathIsLeftOut_data();
  void echoedPathIsLeftOut();
  void realClientPrintsControlBytesAsQuestionMarks();

  void probeThroughRunnerKeepsOutputVerbatim();
  void missingClientGives012AndTouchesNothing();
  void outputIsEmptiedWhenTheClientStarts();
  void bigOutputThroughRunner();
  void realClientEndToEnd();

 private:
  // Holds the generated clips; the directory is removed together with the test object.
  QTemporaryDir m_clips;
  QString clip(const QString& name) const { return m_clips.filePath(name); }
};

void tst_Probe::initTestCase() {
  // An invalid directory would make every clip below fail, so the test case stops at once.
  QVERIFY(m_clips.isValid());
  // Encoder arguments appended to every video clip so that each is H.264 in yuv420p.
  const QStringList x264 = {QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                            QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
  // The rows below expect this clip to print 00:00:02.00 and 160x120, with both an overall and a
  // video bit rate.
  QVERIFY(velmora::test::MakeStandardClip(clip(QStringLiteral("standard.mp4")), 2.0));
  // One second of 176x144 video with no sound.
  QVERIFY(velmora::test::MakeClip(
      clip(QStringLiteral("silent.mp4")),
      Lavfi(QStringLiteral("testsrc=size=176x144:rate=10:duration=1")) + x264));
  // Portrait 480x640 in Matroska, where the rows expect no kb/s figure on the stream line.
  QVERIFY(velmora::test::MakeClip(
      clip(QStringLiteral("portrait.mkv")),
      Lavfi(QStringLiteral("testsrc=size=480x640:rate=10:duration=1")) + x264));
  // Two pictures; the first is the default one, the second the larger.
  QVERIFY(velmora::test::MakeClip(
      clip(QStringLiteral("two-video.mp4")),
      Lavfi(QStringLiteral("testsrc=size=320x100:rate=10:duration=1")) +
          Lavfi(QStringLiteral("testsrc2=size=160x240:rate=10:duration=1")) +
          QStringList{QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                      QStringLiteral("1")} +
          x264));
  // Sound only: the probe must succeed with an empty size.
  QVERIFY(velmora::test::MakeClip(
      clip(QStringLiteral("sound.m4a")),
      Lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"))));
  // Text containing "2x3", which ffmpeg cannot read; it must give neither a duration nor a size.
  QFile text(clip(QStringLiteral("notes.txt")));
  QVERIFY(text.open(QIODevice::WriteOnly));
  text.write("Shopping list, 2x3 eggs, 4x milk\nnot a video at all\n");
}

void tst_Probe::realFfmpegOutput_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QByteArray>("duration");
  QTest::addColumn<QByteArray>("width");
  QTest::addColumn<QByteArray>("height");
  QTest::addColumn<bool>("ok");

  QTest::newRow("H.264 and AAC in MP4: video figure, not the audio one")
      << "standard.mp4" << QByteArray("00:00:02.00") << QByteArray("160") << QByteArray("120")
      << true;
  QTest::newRow("video without audio") << "silent.mp4" << QByteArray("00:00:01.00")
                                       << QByteArray("176") << QByteArray("144") << true;
  QTest::newRow("portrait MKV: no per-stream kb/s")
      << "portrait.mkv" << QByteArray("00:00:01.00") << QByteArray("480") << QByteArray("640")
      << true;
  // The default first picture, 320x100, is chosen over the larger 160x240 (38400 pixels against
  // 32000) because of the default weight.
  QTest::newRow("two video streams: the default picture's size, later kb/s wins")
      << "two-video.mp4" << QByteArray("00:00:01.00") << QByteArray("320") << QByteArray("100")
      << true;
  QTest::newRow("audio only: no frame size, still a success")
      << "sound.m4a" << QByteArray("00:00:01.00") << QByteArray() << QByteArray() << true;
  QTest::newRow("text file: no duration")
      << "notes.txt" << QByteArray() << QByteArray() << QByteArray() << false;
}

void tst_Probe::realFfmpegOutput() {
  QFETCH(QString, file);
  QFETCH(QByteArray, duration);
  QFETCH(QByteArray, width);
  QFETCH(QByteArray, height);
  QFETCH(bool, ok);

  // Only "-i" is passed, so ffmpeg prints its report of the input without writing anything.
  const QByteArray output = velmora::test::RunFfmpeg({QStringLiteral("-i"), clip(file)});
  // Without the banner the run did not happen, and the message shows whatever was printed instead.
  QVERIFY2(output.contains("ffmpeg version"), output.constData());
  const Printed printed = ReadPrinted(output);
  // The patterns must see what the clip was made with, or they prove nothing.
  QCOMPARE(printed.duration, duration);
  QCOMPARE(printed.width, width);
  QCOMPARE(printed.height, height);

  Tffinfo info;
  // Success depends only on the duration, so only the text file fails.
  QCOMPARE(ReadProbeOutput(output.toStdString(), info), ok);
  // Each field must equal the independent reading, including an empty video bit rate where none is
  // printed.
  QCOMPARE(Q(info.Duration), printed.duration);
  QCOMPARE(Q(info.Bitrate), printed.bitrate);
  QCOMPARE(Q(info.VideoBitrate), printed.videoBitrate);
  QCOMPARE(Q(info.Width), printed.width);
  QCOMPARE(Q(info.Height), printed.height);
  // ReadProbeOutput never fills FileName in these runs.
  QVERIFY(info.FileName.empty());
}

void tst_Probe::edgeCases_data() {
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<QByteArray>("duration");
  QTest::addColumn<QByteArray>("bitrate");
  QTest::addColumn<QByteArray>("videoBitrate");
  QTest::addColumn<QByteArray>("width");
  QTest::addColumn<QByteArray>("height");
  QTest::addColumn<bool>("ok");

  // An empty expectation, meaning the field is left empty or not written.
  const QByteArray none;
  // "N/A" is stored as the duration yet counts as failure; the size is still read.
  QTest::newRow("duration N/A fails")
      << In("  Duration: N/A, start: 0.000000, bitrate: N/A\n"
            "  Stream #0:0: Video: h264, yuv420p, 720x576, 25 fps\n")
      << QByteArray("N/A") << none << none << QByteArray("720") << QByteArray("576") << false;
  // With no Duration line the run fails, but the stream's size is still read.
  QTest::newRow("no Duration at all fails, size still read")
      << QByteArray(
             "Input #0, mpeg, from 'a.mpg':\n"
             "  Stream #0:0[0x1e0]: Video: mpeg2video, yuv420p, 720x576, 25 fps\n")
      << none << none << none << QByteArray("720") << QByteArray("576") << false;
  // A Duration line whose value has no comma anywhere after it gives an empty duration and a
  // failure, while the bit rate 900 is still read.
  QTest::newRow("no comma after the duration anywhere gives an empty one")
      << In("  Duration: 00:01:00.00 start: 0.0 bitrate: 900 kb/s\n") << none << QByteArray("900")
      << none << none << none << false;
  // Spaces and tabs on both sides of the value are trimmed, and the line needs no final newline.
  QTest::newRow("duration is trimmed")
      << In("  Duration: \t 00:00:03.00 \t, bitrate: 5 kb/s") << QByteArray("00:00:03.00")
      << QByteArray("5") << none << none << none << true;
  // A duration of "0" is stored but counts as failure.
  QTest::newRow("duration 0 fails")
      << In("  Duration: 0, start: 0, bitrate: 0 kb/s\n") << QByteArray("0") << QByteArray("0")
      << none << none << none << false;
  // 720x576 is 414720 pixels against 640x600's 384000, so the first pair wins whole. Combining
  // each side's largest, 720x600, would be wrong.
  QTest::newRow("two video streams: the larger one's size, not each side's largest")
      << In("  Duration: 00:00:05.00, start: 0.0, bitrate: 1 kb/s\n"
            "  Stream #0:0: Video: h264, yuv420p, 720x576, 25 fps\n"
            "  Stream #0:1: Video: h264, yuv420p, 640x600, 25 fps\n")
      << QByteArray("00:00:05.00") << QByteArray("1") << none << QByteArray("720")
      << QByteArray("576") << true;
  // The tag "0x31637661" is not preceded by ", ", so it is not read as a width of 0.
  QTest::newRow("0x codec tag is passed over")
      << In("  Duration: 00:00:01.00, start: 0.0\n"
            "  Stream #0:0: Video: h264 (avc1 / 0x31637661), 160x120, 25 fps\n")
      << QByteArray("00:00:01.00") << none << none << QByteArray("160") << QByteArray("120")
      << true;
  // The "x" in words of the echoed name, such as "max x fox 2x", gives no size.
  QTest::newRow("x in words of the file name is passed over")
      << QByteArray(
             "Input #0, mov, from '/v/max x fox 2x.mp4':\n"
             "  Duration: 00:00:01.00, start: 0.0, bitrate: 10 kb/s\n"
             "  Stream #0:0: Video: h264, 320x240, 25 fps\n")
      << QByteArray("00:00:01.00") << QByteArray("10") << none << QByteArray("320")
      << QByteArray("240") << true;
  // The pair in the name has a comma after it, yet it is outside any stream line and so is not a
  // size.
  QTest::newRow("a size in the file name is not the frame's")
      << QByteArray(
             "Input #0, mov, from '/v/take 1920x1080,b.mp4':\n"
             "  Duration: 00:00:01.00, start: 0.0, bitrate: 10 kb/s\n"
             "  Stream #0:0: Video: h264, 320x240, 25 fps\n")
      << QByteArray("00:00:01.00") << QByteArray("10") << none << QByteArray("320")
      << QByteArray("240") << true;
  // 1280x720 has no comma after it on its line, so only 320x240 counts.
  QTest::newRow("size pair with no comma after it in its line is passed over")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: 10 kb/s\n"
            "  Stream #0:0: Video: h264, 320x240, 25 fps 1280x720\n")
      << QByteArray("00:00:01.00") << QByteArray("10") << none << QByteArray("320")
      << QByteArray("240") << true;
  // An audio line's kb/s is not a video figure, and no size still means success.
  QTest::newRow("no size pair: empty size, still a success")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: 64 kb/s\n"
            "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 64 kb/s\n")
      << QByteArray("00:00:01.00") << QByteArray("64") << none << none << none << true;
  // The bit rate is read from after "bitrate: " to the next " kb/s", across line ends, so an N/A
  // figure takes in the stream line up to its 128.
  QTest::newRow("N/A bit rate spans lines to the next kb/s")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: N/A\n"
            "  Stream #0:0: Audio: aac, 44100 Hz, 128 kb/s\n")
      << QByteArray("00:00:01.00") << QByteArray("N/A\n  Stream #0:0: Audio: aac, 44100 Hz, 128")
      << none << none << none << true;
  // With no " kb/s" anywhere after an N/A figure, the bit rate is empty.
  QTest::newRow("N/A bit rate with no kb/s after it is empty")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: N/A\n") << QByteArray("00:00:01.00")
      << none << none << none << none << true;
  // The video figure comes only from video lines, so the audio line's 128 kb/s is not used.
  QTest::newRow("video line without kb/s then audio line with it: no video figure")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: 300 kb/s\n"
            "  Stream #0:0: Video: h264, yuv420p, 320x240, 25 fps\n"
            "  Stream #0:1: Audio: aac, 44100 Hz, 128 kb/s\n")
      << QByteArray("00:00:01.00") << QByteArray("300") << none << QByteArray("320")
      << QByteArray("240") << true;
  QTest::newRow("audio line without kb/s then video line with it: video figure")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: 300 kb/s\n"
            "  Stream #0:0: Audio: aac, 44100 Hz\n"
            "  Stream #0:1: Video: h264, yuv420p, 320x240, 170 kb/s, 25 fps\n")
      << QByteArray("00:00:01.00") << QByteArray("300") << QByteArray("170") << QByteArray("320")
      << QByteArray("240") << true;
  // The later line's 250 wins the figure, while the size stays with the larger 320x240.
  QTest::newRow("two video lines with kb/s: the later wins")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: 1200 kb/s\n"
            "  Stream #0:0: Video: h264, 320x240, 900 kb/s, 25 fps\n"
            "  Stream #0:1: Video: h264, 160x120, 250 kb/s, 25 fps\n")
      << QByteArray("00:00:01.00") << QByteArray("1200") << QByteArray("250") << QByteArray("320")
      << QByteArray("240") << true;
  // Lines of input #1 give neither a size nor a figure, even when they appear inside the Duration
  // line.
  QTest::newRow("video line of another input than #0 sets no figure")
      << In("  Duration: 00:00:01.00, Stream #1:0: Video: h264, 900 kb/s\n"
            "  Stream #1:0: Video: h264, 320x240, 900 kb/s\n")
      << QByteArray("00:00:01.00") << none << none << none << none << true;
  // Figures keep their printed form, so the expected width is "+0720", with its sign and leading
  // zero, not 720.
  QTest::newRow("digits kept as printed; a larger value is needed to replace")
      << In("  Duration: 1, \n  Stream #0:0: Video: h264, +0720x0576, 720x576, 700x+600, 9x600, "
            "25 fps\n")
      << QByteArray("1") << none << none << QByteArray("+0720") << QByteArray("+600") << true;
  // A negative width voids the pair, and no other pair is on the line.
  QTest::newRow("a negative width leaves the stream without a size")
      << In("  Duration: 1, \n  Stream #0:0: Video: h264, -5x7, 25 fps\n") << QByteArray("1")
      << none << none << none << none << true;
  // 2147483648 does not fit in 32 bits, so the first, third and fourth pairs are rejected and
  // 2147483647x5 is the only size kept.
  QTest::newRow("32-bit limits: 2147483647 counts, 2147483648 does not")
      << In("  Duration: 1, \n  Stream #0:0: Video: h264, 2147483648x9999, 2147483647x5, "
            "4x-2147483648, 3x2147483648, 25 fps\n")
      << QByteArray("1") << none << none << QByteArray("2147483647") << QByteArray("5") << true;
  // Only text on the stream's own line counts, so the continuation line's 720x576 is ignored.
  QTest::newRow("a size on a line of its own is not the stream's")
      << In("  Duration: 1, \n  Stream #0:0: Video: h264, yuv420p, 25 fps\n    720x576, 9 fps\n")
      << QByteArray("1") << none << none << none << none << true;
  // Without an "Input #0" line nothing is read at all, not even the Duration line.
  QTest::newRow("no input line: nothing is read")
      << QByteArray(
             "  Duration: 00:00:01.00, start: 0.0, bitrate: 10 kb/s\n"
             "  Stream #0:0: Video: h264, 320x240, 25 fps\n")
      << none << none << none << none << none << false;
  // The unindented Output line ends input #0's block, so the stream below it adds no size.
  QTest::newRow("the input's block ends at a line that is not indented")
      << In("  Duration: 00:00:01.00, start: 0.0, bitrate: 10 kb/s\n"
            "Output #0, mp4, to 'b.mp4':\n"
            "  Stream #0:0: Video: h264, 320x240, 25 fps\n")
      << QByteArray("00:00:01.00") << QByteArray("10") << none << none << none << true;
}

void tst_Probe::edgeCases() {
  QFETCH(QByteArray, output);
  QFETCH(QByteArray, duration);
  QFETCH(QByteArray, bitrate);
  QFETCH(QByteArray, videoBitrate);
  QFETCH(QByteArray, width);
  QFETCH(QByteArray, height);
  QFETCH(bool, ok);

  Tffinfo info;
  const bool result = ReadProbeOutput(output.toStdString(), info);
  QCOMPARE(Q(info.Duration), duration);
  QCOMPARE(Q(info.Bitrate), bitrate);
  QCOMPARE(Q(info.VideoBitrate), videoBitrate);
  QCOMPARE(Q(info.Width), width);
  QCOMPARE(Q(info.Height), height);
  QCOMPARE(result, ok);

  // The hand-written expectations and the oracle must agree, or the oracle
  // used on generated texts below is not the rules.
  Tffinfo slowInfo;
  // The slow, word-for-word reading of the rules, run on the same text from a fresh record.
  const bool slowResult = velmora::test::reference::Read(output.toStdString(), slowInfo);
  // Comparing whole descriptions shows every field at once when the oracle and the fast reading
  // disagree.
  QCOMPARE(Describe(slowInfo, slowResult), Describe(info, result));
}

// A lookup that finds nothing leaves its field as it was, while a lookup that finds an unreadable
// value empties it.
void tst_Probe::fieldsNotFoundAreNotWritten() {
  Tffinfo filled;
  filled.FileName = "/v/loaded.mp4";
  filled.Duration = "00:00:09.00";
  filled.Bitrate = "77";
  filled.VideoBitrate = "55";
  filled.Width = "640";
  filled.Height = "480";

  // Nothing to find: Duration, Bitrate and VideoBitrate keep what they held
  // (so the old duration even makes this a success); the size is always
  // written.
  Tffinfo info = filled;
  // This "tty" report has no Duration, no bit rate and no sized video line.
  QVERIFY(ReadProbeOutput("Input #0, tty, from 'x':\n  Stream #0:0: Video: ansi\n", info));
  QCOMPARE(Q(info.FileName), QByteArray("/v/loaded.mp4"));
  QCOMPARE(Q(info.Duration), QByteArray("00:00:09.00"));
  QCOMPARE(Q(info.Bitrate), QByteArray("77"));
  QCOMPARE(Q(info.VideoBitrate), QByteArray("55"));
  QCOMPARE(Q(info.Width), QByteArray());
  QCOMPARE(Q(info.Height), QByteArray());

  // Found but unreadable: written empty, and the run fails; FileName stays.
  info = filled;
  // The Duration line has no comma and the N/A bit rate has no kb/s after it, so both are written
  // empty. There is no video line, so VideoBitrate keeps 55.
  QVERIFY(!ReadProbeOutput("Input #0, mov, from 'x':\n  Duration: 00:00:01.00 bitrate: N/A", info));
  QCOMPARE(Q(info.FileName), QByteArray("/v/loaded.mp4"));
  QCOMPARE(Q(info.Duration), QByteArray());
  QCOMPARE(Q(info.Bitrate), QByteArray());
  QCOMPARE(Q(info.VideoBitrate), QByteArray("55"));
}

void tst_Probe::fileTextIsNeverAFigure_data() {
  QTest::addColumn<QByteArray>("global");    // lines of the file's own metadata
  QTest::addColumn<QByteArray>("stream");    // lines of the picture's metadata
  QTest::addColumn<QByteArray>("language");  // the sound's
  QTest::addColumn<QByteArray>("rate");      // the file's bit rate as printed

  // The file's bit rate as printed in the Duration line. The "na" rows check that a fake figure
  // elsewhere does not fill it.
  const QByteArray plain = "1205 kb/s";
  const QByteArray na = "N/A";
  QTest::newRow("a title with a duration in it")
      << QByteArray("    title           : Talk (Duration: 45 min, Q&A)\n") << QByteArray()
      << QByteArray("und") << plain;
  QTest::newRow("a title that reads as the Duration line")
      << QByteArray(
             "    title           : Duration: 09:00:00.00, start: 0.000000, bitrate: 9 kb/s\n")
      << QByteArray() << QByteArray("und") << plain;
  QTest::newRow("a title with markup before the time")
      << QByteArray("    title           : Duration: <img src=red.png>1:00:01.00, x\n")
      << QByteArray() << QByteArray("und") << plain;
  // With the file's own rate N/A, the comment's "9 kb/s" must give the same reading as the
  // baseline report without it.
  QTest::newRow("a title with a bit rate, the file's own N/A")
      << QByteArray("    comment         : bitrate: 9 kb/s, 9 kb/s\n") << QByteArray()
      << QByteArray("und") << na;
  QTest::newRow("a title over two lines, the second a Duration line")
      << QByteArray(
             "    title           : Talk\n"
             "                    :   Duration: 09:00:00.00, start: 0.0, bitrate: 9 kb/s\n")
      << QByteArray() << QByteArray("und") << plain;
  QTest::newRow("a comment with a size") << QByteArray("    comment         : size 16x2000, ok\n")
                                         << QByteArray() << QByteArray("und") << plain;
  QTest::newRow("a stream's title that reads as a stream line")
      << QByteArray()
      << QByteArray("      title           : Stream #0:0: Video: h264, 4000x3000, 9 kb/s, x\n")
      << QByteArray("und") << plain;
  QTest::newRow("a stream's title with a video bit rate, the file's own N/A")
      << QByteArray() << QByteArray("      title           : Stream #0:0: Video: 9 kb/s\n")
      << QByteArray("und") << na;
  // A language bracket that reads like a video line must not add a stream, a size or a figure.
  QTest::newRow("a language that holds a picture's words")
      << QByteArray() << QByteArray() << QByteArray("x): Video: h264, 4000x3000, 9 kb/s, (y")
      << plain;
  QTest::newRow("a language with a duration")
      << QByteArray() << QByteArray() << QByteArray("Duration: 09:00:00.00, x") << plain;
}

void tst_Probe::fileTextIsNeverAFigure() {
  QFETCH(QByteArray, global);
  QFETCH(QByteArray, stream);
  QFETCH(QByteArray, language);
  QFETCH(QByteArray, rate);
  // Builds one report with inserted text in three places: the file's metadata before the Duration
  // line, the video stream's metadata, and the audio's language bracket. A chapter title carrying
  // "1 kb/s" is always present.
  const auto report = [&](const QByteArray& g, const QByteArray& s, const QByteArray& l) {
    return "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'talk.mp4':\n"
           "  Metadata:\n"
           "    major_brand     : isom\n" +
           g + "  Duration: 00:00:10.00, start: 0.000000, bitrate: " + rate +
           "\n"
           "  Chapters:\n"
           "    Chapter #0:0: start 0.000000, end 10.000000\n"
           "      Metadata:\n"
           "        title           : Two, 1 kb/s\n"
           "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), "
           "yuv420p(progressive), 640x360 [SAR 1:1 DAR 16:9], 1000 kb/s, 30 fps, 30 tbr, "
           "15360 tbn (default)\n"
           "    Metadata:\n"
           "      handler_name    : VideoHandler\n" +
           s + "  Stream #0:1[0x2](" + l +
           "): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s "
           "(default)\n"
           "At least one output file must be specified\n";
  };
  // The baseline with nothing inserted. It pins down the expected duration, video bit rate and
  // size.
  Tffinfo plain;
  QVERIFY(ReadProbeOutput(report({}, {}, "und").toStdString(), plain));
  QCOMPARE(Q(plain.Duration), QByteArray("00:00:10.00"));
  QCOMPARE(Q(plain.VideoBitrate), QByteArray("1000"));
  QCOMPARE(Q(plain.Width + "x" + plain.Height), QByteArray("640x360"));

  // The file's text changes nothing the probe reads.
  Tffinfo info;
  QVERIFY(ReadProbeOutput(report(global, stream, language).toStdString(), info));
  // Every row must give the same record as the baseline; the rate is the same in both because the
  // lambda captures it.
  QCOMPARE(Describe(info, true), Describe(plain, true));
  // Imitation stream lines must not add a video stream to the listing.
  QCOMPARE(info.Streams.count(StreamKind::Video), 1);
}

void tst_Probe::matchesTheRulesOnGeneratedTexts() {
  // Pieces of probe output, whole and broken, with the separators, signs,
  // limits and bytes (control, non-ASCII) that the rules treat specially;
  // "|" parts them.
  static const QList<QByteArray> pieces =
      QByteArray(
          "720x576|640x600|0x31637661|160x120|x|x|X|,|,|, | | |\n|\t|\r\n|\x01|\xc3\xa9|"
          "-5|+3|0|00|7|12|2147483647|2147483648|-2147483648|"
          "kb/s| kb/s|kb/|/s|: Video:|: Audio:|#0:|#1:|"
          "Duration: |Duration:|bitrate: |N/A|00:00:02.00|(|)|a|"
          "  Stream #0:0: Video: h264, yuv420p, |\n  Stream #0:1(eng): Video: |\n  Duration: |"
          "\n  Stream #0:|[0x1]|(und)|): Audio: |): Video: |: Subtitle: | (default)|"
          " (attached pic)| (forced)|\n  |\n    |\n      |\n  Metadata:\n    title : |"
          "\n  Stream group #0:0[0x3]: Track Reference:\n    Stream #0:2: Video: |"
          "\n  Program 1 |\n    Side data:\n      |\nInput #0, mov, from 'a':\n|"
          "\nOutput #0, mp4, to 'b':\n|\n  Stream #0:0: Video: h264, 720x576, 25 fps|"
          "\n  Stream #0:1: Video: h264, 720x576, 9 kb/s (default)|"
          "\n  Stream #0:2(eng): Video: png, 640x600, 1 fps (attached pic)|"
          "\n  Stream #0:1(x): Audio: aac, 48000 Hz, 5 kb/s")
          .split('|');
  // The fixed seed makes the same 30000 texts on every run, so a failure can be repeated.
  QRandomGenerator random(20240611);
  for (int round = 0; round < 30000; ++round) {
    // Most texts are a report of input #0; the others test that nothing
    // outside one counts.
    std::string text = random.bounded(4) != 0 ? "Input #0, mov, from 'a':\n" : "";
    // Each text has 0 to 39 pieces.
    const int count = random.bounded(40);
    for (int i = 0; i < count; ++i) {
      // One piece in six is a run of 1 to 11 random digits, reaching past the 10-digit 32-bit
      // limits.
      if (random.bounded(6) == 0) {
        const int digits = 1 + random.bounded(11);
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random.bounded(10));
      } else {
        text += pieces[random.bounded(static_cast<int>(pieces.size()))].toStdString();
      }
    }
    // Half the texts meet a record that holds values already.
    Tffinfo start;
    if (random.bounded(2) == 0) {
      // The preset duration is either a real one or "0", so kept durations meet both success and
      // failure.
      start = {"/v/f.mp4", random.bounded(2) ? "00:00:01.00" : "0", "1", "2", "3", "4"};
    }
    // Both readers start from the same record, so the rules on which fields are kept are compared
    // too.
    Tffinfo fast = start;
    Tffinfo expected = start;
    const bool fastOk = ReadProbeOutput(text, fast);
    const bool expectedOk = velmora::test::reference::Read(text, expected);
    const QByteArray got = Describe(fast, fastOk);
    const QByteArray want = Describe(expected, expectedOk);
    // The message shows the text with its line ends escaped, and both descriptions.
    QVERIFY2(got == want, "text [" + Visible(text) + "]\n   got " + got + "\n  want " + want);
  }
}

void tst_Probe::hostileOutputIsReadInLinearTime() {
  // Texts where every "x" and every "kb/s" starts a new search: a reading
  // that rescans the rest of the text at each of them takes time with the
  // square of the length. About 10 MB must take about eight times the
  // processor time of an eighth of it, not sixty-four times.
  const auto hostile = [](int eighths) {
    // One input line, a valid Duration line, and a video line that the loops below lengthen
    // without a line end.
    std::string text =
        "Input #0, mov, from 'a':\n"
        "  Duration: 00:00:01.00, start: 0.0, bitrate: 8 kb/s\n"
        "  Stream #0:0: Video: ";
    // Each "1x2 x" gives one candidate size and one stray "x".
    for (int i = 0; i < 100000 * eighths; ++i) text += "1x2 x";
    // Each 18-byte repetition carries a " kb/s".
    for (int i = 0; i < 25000 * eighths; ++i) text += " #0: Video: 9 kb/s";
    // A long run of x's before the last pair, "2x3 ", followed by the comma that ends the line.
    text += std::string(375000 * static_cast<std::size_t>(eighths), 'x') + "2x3 ";
    return text + ",\n";
  };
  const std::string small = hostile(1);
  // One eighth is about 1.3 MB and eight eighths about 10.6 MB, because the head is the same in
  // both.
  const std::string text = hostile(8);
  QVERIFY(text.size() > 10000000);
  const auto secondsToRead = [](const std::string& t, int rounds) {
    return velmora::test::LeastCpuSeconds(
        [&t] {
          Tffinfo scratch;
          ReadProbeOutput(t, scratch);
        },
        rounds);
  };
  // The factor comes from the real sizes, a little under 8 because the head is counted only once.
  const double factor = static_cast<double>(text.size()) / static_cast<double>(small.size());
  // The least of three before a failure, so that one stray reading cannot make one.
  if (!velmora::test::GrowsInProportion(secondsToRead(small, 1), secondsToRead(text, 1), factor)) {
    const double smallSeconds = secondsToRead(small, 3);
    const double largeSeconds = secondsToRead(text, 3);
    QVERIFY2(velmora::test::GrowsInProportion(smallSeconds, largeSeconds, factor),
             qPrintable(QStringLiteral("%1 s for the eighth, %2 s for the whole")
                            .arg(smallSeconds)
                            .arg(largeSeconds)));
  }

  Tffinfo info;
  QVERIFY(ReadProbeOutput(text, info));
  QCOMPARE(Q(info.Duration), QByteArray("00:00:01.00"));
  // The video figure, like the bit rate after N/A, is the text read up to the next " kb/s".
  QCOMPARE(Q(info.VideoBitrate), QByteArray("#0: Video: 9"));
  // "1x2" and "2x3" are cut at the space before the final comma.
  QCOMPARE(Q(info.Width), QByteArray("2"));
  QCOMPARE(Q(info.Height), QByteArray("3"));
}

void tst_Probe::echoedPathIsLeftOut_data() {
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<QByteArray>("echoed");  // the path as the client prints it

  // Lines of their own that would come first, before the real ones.
  const QByteArray fake =
      "\n  Duration: 12:00:00.00, start: 0, bitrate: 7 kb/s\n"
      "  Stream #0:0: Video: h264, 9999x9999, 3 kb/s, x.mp4";
  // With no special bytes the name is echoed exactly as given.
  QTest::newRow("a plain path") << "/v/x" + fake << "/v/x" + fake;
  // Byte 1 is echoed as "?".
  QTest::newRow("a control byte the client shows as ?") << "/v/x\x01" + fake << "/v/x?" + fake;
  // Bytes 1, 7, 14 and 31: with the next row, which keeps 8 to 13 and 127, this marks 1–7 and
  // 14–31 as the ranges shown as "?".
  QTest::newRow("the first and last bytes of both ranges")
      << "/v/\x01\x07\x0e\x1f" + fake << "/v/????" + fake;
  // Tab, line ends, backspace and DEL are printed as they are.
  QTest::newRow("bytes the client keeps")
      << "/v/\x08\x09\x0a\x0b\x0c\x0d\x7f" + fake << "/v/\x08\x09\x0a\x0b\x0c\x0d\x7f" + fake;
  // The name appears twice, once with "?" and once raw, joined by "' and '". Both forms must be
  // removed.
  QTest::newRow("the path echoed twice, once per form")
      << "/v/\x02" + fake << "/v/?" + fake + "' and '/v/\x02" + fake;
}

void tst_Probe::echoedPathIsLeftOut() {
  QFETCH(QByteArray, path);
  QFETCH(QByteArray, echoed);
  const QByteArray output = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '" + echoed +
                            "':\n"
                            "  Duration: 00:00:01.00, start: 0.000000, bitrate: 53 kb/s\n"
                            "  Stream #0:0: Video: h264, yuv420p, 160x120, 20 kb/s, 25 fps\n";
  Tffinfo info;
  // Read as it is, the name spoils the reading: the rows show a fault.
  ReadProbeOutput(output.toStdString(), info);
  // On the raw output the fake lines are read first, so the duration differs from the real one.
  QVERIFY(info.Duration != "00:00:01.00");
  // WithoutEchoedPath gets the path as passed, not as printed, and must find its echoed forms
  // itself.
  QVERIFY(ReadProbeOutput(WithoutEchoedPath(output.toStdString(), path.toStdString()), info));
  QCOMPARE(Q(info.Duration), QByteArray("00:00:01.00"));
  QCOMPARE(Q(info.Bitrate), QByteArray("53"));
  QCOMPARE(Q(info.VideoBitrate), QByteArray("20"));
  QCOMPARE(Q(info.Width), QByteArray("160"));
  QCOMPARE(Q(info.Height), QByteArray("120"));
}

void tst_Probe::realClientPrintsControlBytesAsQuestionMarks() {
  // Every control byte a name can hold; the folder's slash completes "kb/s".
  QByteArray controls;
  // Bytes 1 to 31, newline included.
  for (char c = 1; c < 32; ++c) controls += c;
  // The folder's name holds a line end and a fake Duration line ending in "kb". The slash before
  // the file name then completes "kb/s".
  const QByteArray folder = QFile::encodeName(m_clips.path()) +
                            "/x\x01\n  Duration: 12:00:00.00, start: 0, bitrate: 7 kb";
  const QByteArray path = folder + "/s, 9999x9999, 3 kb " + controls + ".mp4";
  // Creates the folder whose name holds a newline.
  QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
  // The copy keeps the standard clip's real figures behind the hostile name.
  QVERIFY(QFile::copy(clip(QStringLiteral("standard.mp4")), QFile::decodeName(path)));

  const QByteArray output =
      velmora::test::RunFfmpeg({QStringLiteral("-i"), QFile::decodeName(path)});
  // The rule of which bytes the client rewrites, as the installed client has it.
  QVERIFY2(output.contains("from '" + Q(AsClientPrints(path.toStdString())) + "':"),
           output.constData());
  // The same clip under a plain name gives the expected reading.
  const QByteArray plain =
      velmora::test::RunFfmpeg({QStringLiteral("-i"), clip(QStringLiteral("standard.mp4"))});
  Tffinfo expected;
  Tffinfo info;
  QVERIFY(ReadProbeOutput(plain.toStdString(), expected));
  QVERIFY(ReadProbeOutput(WithoutEchoedPath(output.toStdString(), path.toStdString()), info));
  QCOMPARE(Describe(info, true), Describe(expected, true));
}

void tst_Probe::probeThroughRunnerKeepsOutputVerbatim() {
  ClientFixture c;
  // A read boundary between "Duration:" and its space, and a line printed
  // twice in reads of its own: the text must reach the reading as printed.
  c.setScript(
      "print Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '':\\n  Duration:\n"
      "drain\n"
      "print  00:00:02.00, start: 0.000000, bitrate: 90 kb/s\\n\n"
      "drain\n"
      "print   Stream #0:0: Video: h264, yuv420p, 160x120, 50 kb/s, 25 fps\\n\n"
      "drain\n"
      "print   Stream #0:0: Video: h264, yuv420p, 160x120, 50 kb/s, 25 fps\\n\n"
      "drain\n"
      "print \\n\n"
      "exit 1\n");
  // Quotes and spaces must reach the client as one argument.
  const std::string path = "/v/a \"b\" x.mp4";
  Tffinfo info;
  // Starting the code at "in" shows that a successful probe leaves it unchanged.
  ClientFailure code = ClientFailure::ClientError("in");
  std::string output;
  QVERIFY(ProbeMedia(path, code, info, output));
  // The client receives exactly "-i" and the path.
  QCOMPARE(c.lastRun(), (QList<QByteArray>{"-i", Q(path)}));
  // The whole output is kept as printed: the split Duration line joined, the repeated line twice,
  // and the final blank line.
  QCOMPARE(Q(output), QByteArray("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '':\n"
                                 "  Duration: 00:00:02.00, start: 0.000000, bitrate: 90 kb/s\n"
                                 "  Stream #0:0: Video: h264, yuv420p, 160x120, 50 kb/s, 25 fps\n"
                                 "  Stream #0:0: Video: h264, yuv420p, 160x120, 50 kb/s, 25 fps\n"
                                 "\n"));
  QCOMPARE(Q(code.text()), QByteArray("in"));  // the exit status is not looked at
  QCOMPARE(Q(info.Duration), QByteArray("00:00:02.00"));
  QCOMPARE(Q(info.Bitrate), QByteArray("90"));
  QCOMPARE(Q(info.VideoBitrate), QByteArray("50"));
  QCOMPARE(Q(info.Width), QByteArray("160"));
  QCOMPARE(Q(info.Height), QByteArray("120"));
  QVERIFY(info.FileName.empty());
}

void tst_Probe::missingClientGives012AndTouchesNothing() {
  ClientFixture c;
  // With the client removed, the probe must fail before anything is changed.
  c.removeClient();
  Tffinfo info;
  info.Duration = "00:00:09.00";
  info.Width = "640";
  ClientFailure code;
  std::string output = "earlier output";
  // The failure returns false and sets the code text, while info keeps its duration and width.
  QVERIFY(!ProbeMedia("/v/a.mp4", code, info, output));
  QCOMPARE(Q(code.text()), QByteArray("012"));
  QCOMPARE(Q(info.Duration), QByteArray("00:00:09.00"));
  QCOMPARE(Q(info.Width), QByteArray("640"));
  QCOMPARE(Q(output), QByteArray("earlier output"));  // no client started, nothing emptied
}

void tst_Probe::outputIsEmptiedWhenTheClientStarts() {
  ClientFixture c;
  // "--- run N" gives each run its own script: the first prints a report, the second text without
  // a duration.
  c.setScript(
      "--- run 1\n"
      "print Input #0, mov, from '':\\n  Duration: 00:00:04.00, start: 0.0, bitrate: 10 kb/s\\n\n"
      "--- run 2\n"
      "print no such file\\n\n");
  Tffinfo info;
  ClientFailure code = ClientFailure::ClientError("in");
  std::string output = "left over";
  // The first run's text replaces "left over" instead of being appended to it.
  QVERIFY(ProbeMedia("/v/a.mp4", code, info, output));
  QCOMPARE(Q(output),
           QByteArray(
               "Input #0, mov, from '':\n  Duration: 00:00:04.00, start: 0.0, bitrate: 10 kb/s\n"));
  // The second run finds no duration; had the first run's text been kept,
  // it would pass.
  info = Tffinfo();
  QVERIFY(!ProbeMedia("/v/a.mp4", code, info, output));
  QCOMPARE(Q(output), QByteArray("no such file\n"));
  // A run whose output has no duration sets the code text "No duration!".
  QCOMPARE(Q(code.text()), QByteArray("No duration!"));
  QVERIFY(info.Duration.empty());
}

void tst_Probe::bigOutputThroughRunner() {
  ClientFixture c;
  // The report ends in an indent, so the filler that follows stays inside the input's block.
  QByteArray script =
      "print Input #0, mov, from '':\\n  Duration: 00:10:00.00, start: 0.0, bitrate: 4000 kb/s\\n  "
      "  \n";
  QByteArray expected =
      "Input #0, mov, from '':\n  Duration: 00:10:00.00, start: 0.0, bitrate: 4000 kb/s\n    ";
  // 4 MB: filler in 64 KB writes (as a stream's own lines), stream lines with
  // sizes and figures between.
  for (int k = 0; k < 64; ++k) {
    // Alternates the filler byte so that misplaced chunks would show.
    const char filler = k % 2 ? 'x' : '.';
    // Each burst writes 65536 bytes of the filler in one write.
    script += "burst 65536 " + QByteArray(1, filler) + "\n";
    expected += QByteArray(65536, filler);
    // Line k has width 100 + (37k mod 900), height 100 + (53k mod 700) and k + 1 kb/s, e.g. k = 1
    // gives 137x153 at 2 kb/s.
    const QByteArray line = "\\n  Stream #0:" + QByteArray::number(k) + ": Video: h264, " +
                            QByteArray::number(100 + (k * 37) % 900) + "x" +
                            QByteArray::number(100 + (k * 53) % 700) + " [SAR 1:1], " +
                            QByteArray::number(k + 1) + " kb/s, 25 fps\\n    ";
    script += "print " + line + "\n";
    // The expected text turns the script's escaped "\\n" into real line ends.
    expected += QByteArray(line).replace("\\n", "\n");
  }
  c.setScript(script);

  Tffinfo info;
  ClientFailure code = ClientFailure::ClientError("in");
  std::string output;
  QVERIFY(ProbeMedia("/v/big.mp4", code, info, output));
  // The sizes are compared first, so a mismatch shows two numbers instead of 4 MB of text.
  QCOMPARE(output.size(), static_cast<std::size_t>(expected.size()));
  QVERIFY(Q(output) == expected);
  QCOMPARE(Q(info.Duration), QByteArray("00:10:00.00"));
  QCOMPARE(Q(info.Bitrate), QByteArray("4000"));
  // The last line, k = 63, carries 64 kb/s, and the later figure wins.
  QCOMPARE(Q(info.VideoBitrate), QByteArray("64"));
  // The largest picture is the one rendered.
  int w = 0;
  int h = 0;
  // No line is default, so the plain largest area is rendered. The strict comparison keeps the
  // first of equal areas, as the reader does.
  for (int k = 0; k < 64; ++k) {
    const int kw = 100 + (k * 37) % 900;
    const int kh = 100 + (k * 53) % 700;
    if (kw * kh > w * h) {
      w = kw;
      h = kh;
    }
  }
  QCOMPARE(Q(info.Width), QByteArray::number(w));
  QCOMPARE(Q(info.Height), QByteArray::number(h));
}

void tst_Probe::realClientEndToEnd() {
  ClientFixture c;
  // Uses the installed ffmpeg instead of the script.
  c.useRealClient();
  Tffinfo info;
  ClientFailure code = ClientFailure::ClientError("in");
  std::string output;
  QVERIFY(ProbeMedia(clip(QStringLiteral("standard.mp4")).toStdString(), code, info, output));
  // Success leaves the preset code untouched.
  QCOMPARE(Q(code.text()), QByteArray("in"));
  QVERIFY(Q(output).contains("ffmpeg version"));
  const Printed printed = ReadPrinted(Q(output));
  QCOMPARE(Q(info.Duration), QByteArray("00:00:02.00"));
  QCOMPARE(Q(info.Width), QByteArray("160"));
  QCOMPARE(Q(info.Height), QByteArray("120"));
  // Both figures must be printed, or the two comparisons below would pass on empty values.
  QVERIFY(!printed.bitrate.isEmpty() && !printed.videoBitrate.isEmpty());
  QCOMPARE(Q(info.Bitrate), printed.bitrate);
  QCOMPARE(Q(info.VideoBitrate), printed.videoBitrate);
  QVERIFY(info.FileName.empty());
}

QTEST_GUILESS_MAIN(tst_Probe)
#include "tst_probe.moc"
