// The input's own lines: the stream list the probe reads from each client's
// report (kinds, codecs, languages, dispositions, sizes, sound), the video
// stream the preview and the conversion render, and when the words name it.

#include <QtTest>

#include <QRegularExpression>

#include "client/InputLines.h"
#include "client/ProbeMedia.h"
#include "client/VideoStreamChoice.h"
#include "support/ClientTranscripts.h"

using namespace velmora;

namespace {

// Wraps a std::string field as a QByteArray so it can be joined into expected texts and compared
// with QCOMPARE, which prints both sides when they differ.
QByteArray Q(const std::string& s) {
  return QByteArray::fromStdString(s);
}

// Gives Describe one word per StreamKind; Unknown, and any value the switch does not list, falls
// through to "Unknown".
const char* KindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::Video:
      return "Video";
    case StreamKind::Audio:
      return "Audio";
    case StreamKind::Subtitle:
      return "Subtitle";
    case StreamKind::Data:
      return "Data";
    case StreamKind::Attachment:
      return "Attachment";
    case StreamKind::Unknown:
      break;
  }
  return "Unknown";
}

// A listing in one text, a line per stream, so that a mismatch shows it whole.
QByteArray Describe(const MediaListing& listing) {
  // The format comes first, with " chapters" appended only when the listing reports chapters, e.g.
  // "matroska,webm chapters", which is how the expected listings in the data rows begin.
  QByteArray out = Q(listing.format) + (listing.chapters ? " chapters" : "");
  for (const MediaStream& s : listing.streams) {
    // Each stream is "#index Kind codec", followed by optional parts in a fixed order: language,
    // dispositions, size, rotation, transfer, range, sample rate, layout, bit rate. Every expected
    // listing below is written in that same order.
    out += "\n#" + QByteArray::number(s.index) + " " + KindName(s.kind) + " " + Q(s.codec);
    if (!s.language.empty()) out += " (" + Q(s.language) + ")";
    for (const std::string& d : s.dispositions) out += " [" + Q(d) + "]";
    // The size shows when either side is set, so a stream with only a width would print as "640x".
    if (!s.width.empty() || !s.height.empty()) out += " " + Q(s.width) + "x" + Q(s.height);
    // A rotation of zero is left out; any other value keeps its sign, e.g. " turned -90".
    if (s.rotation != 0) out += " turned " + QByteArray::number(s.rotation);
    // Only the PQ and HLG transfers leave a mark; any other transfer prints nothing.
    if (s.colours.transfer == HdrTransfer::Pq) out += " PQ";
    if (s.colours.transfer == HdrTransfer::Hlg) out += " HLG";
    if (s.colours.fullRange) out += " pc";
    if (!s.sampleRate.empty()) out += " " + Q(s.sampleRate) + " Hz";
    if (!s.channelLayout.empty()) out += " " + Q(s.channelLayout);
    if (!s.bitrate.empty()) out += " " + Q(s.bitrate) + " kb/s";
  }
  return out;
}

// The figure the report's real Duration line shows: the line of its own,
// two spaces in.
QByteArray PrintedDuration(const QByteArray& report) {
  // The pattern is anchored at a line start with exactly two spaces, so a title or comment line
  // quoting "Duration:" further in does not match. The first match is used, and the capture ends
  // at the first comma, e.g. "00:00:10.00".
  const auto m = QRegularExpression(QStringLiteral("^  Duration: ([^,]*),"),
                                    QRegularExpression::MultilineOption)
                     .match(QString::fromUtf8(report));
  // With no match the capture is empty, so a report without a Duration line expects an empty
  // Duration.
  return m.captured(1).toUtf8();
}

// Joins indexes with single spaces, e.g. {0, 1} gives "0 1", {2} gives "2" and an empty list gives
// an empty text.
QByteArray Streams(const QList<int>& indexes) {
  QByteArray out;
  for (int i : indexes) out += (out.isEmpty() ? "" : " ") + QByteArray::number(i);
  return out;
}

// Lets the std::vector that OtherVideoStreams returns use the same formatting by copying it into a
// QList.
QByteArray Streams(const std::vector<int>& indexes) {
  return Streams(QList<int>(indexes.begin(), indexes.end()));
}

// The common start of every streamLines and renderedStream row: the banner, input #0 in the
// matroska,webm format, and a nonzero Duration line. Rows supply only the stream lines, so each
// expected listing starts with "matroska,webm".
const QByteArray kHead =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "Input #0, matroska,webm, from 'clip.mkv':\n"
    "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1205 kb/s\n";

}  // namespace

// Three data-driven tests: stored client transcripts for each client version, hand-made stream
// lines after a fixed head, and the choice of the video stream to render.
class tst_InputLines : public QObject {
  Q_OBJECT

 private slots:
  void eachClientsTranscript_data();
  void eachClientsTranscript();
  void streamLines_data();
  void streamLines();
  void renderedStream_data();
  void renderedStream();
};

void tst_InputLines::eachClientsTranscript_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("listing");
  QTest::addColumn<int>("rendered");
  QTest::addColumn<QByteArray>("named");  // the stream the words name, then the others
  QTest::addColumn<QByteArray>("size");
  QTest::addColumn<QByteArray>("videoBitrate");

  const QByteArray mp4 = "mov,mp4,m4a,3gp,3g2,mj2";
  // Every transcript row is repeated for each version TranscriptVersions returns. The row helper
  // builds the row name from version, transcript name and reason, and fills the first two columns.
  // The caller then adds the listing, the rendered index (-1 for none), the named text, "WxH" and
  // the video bit rate.
  for (const QString& v : velmora::test::TranscriptVersions()) {
    const auto row = [&v](const char* name, const char* why) -> QTestData& {
      return QTest::addRow("%s, %s: %s", qPrintable(v), name, why) << v << name;
    };
    // The title reads like a Duration line, the comment holds a size; the
    // cover is larger than the picture it belongs to.
    row("probe-cover", "a cover is never the picture")
        << mp4 +
               "\n#0 Video h264 (und) [default] 360x640 67 kb/s"
               "\n#1 Audio aac (und) [default] 44100 Hz mono 70 kb/s"
               "\n#2 Video png [attached pic] 640x360 pc"
        << 0 << QByteArray("0: 2") << QByteArray("360x640") << QByteArray("67");
    // The titles hold a duration, a bit rate and, over two lines, a stream
    // line with a size; a chapter's title a bit rate.
    row("probe-rich", "every kind of stream")
        << QByteArray(
               "matroska,webm chapters"
               "\n#0 Video h264 320x240"
               "\n#1 Audio aac (eng) 44100 Hz mono"
               "\n#2 Audio opus (fre) 48000 Hz stereo"
               "\n#3 Subtitle subrip (eng)"
               "\n#4 Subtitle subrip (ger) [forced]"
               "\n#5 Attachment ttf")
        << 0 << QByteArray() << QByteArray("320x240") << QByteArray();
    // 9.0 lists the picture and its timecode in a stream group, and calls
    // the chapters' text track data.
    row("probe-timecode", "chapters and a timecode track")
        << mp4 + " chapters\n#0 Video h264 [default] 320x240 58 kb/s\n#1 " +
               (v == "9.0" ? "Data bin_data" : "Subtitle mov_text") +
               " (eng) 0 kb/s\n#2 Data none (eng) 0 kb/s"
        << 0 << QByteArray() << QByteArray("320x240") << QByteArray("58");
    // The PQ picture is the larger one (640x360 against 320x180), so it is rendered although it
    // comes second. The words name stream 1 and list 0 as the only other video stream.
    row("probe-sdr-pq", "the larger PQ picture second")
        << mp4 +
               "\n#0 Video h264 (und) [default] 320x180 240 kb/s"
               "\n#1 Video h264 (und) [default] 640x360 PQ 735 kb/s"
        << 1 << QByteArray("1: 0") << QByteArray("640x360") << QByteArray("735");
    // The same two pictures in reverse order, so stream 0 is rendered. The expected video bit rate
    // is 240, the later video line's figure, not the rendered stream's 735.
    row("probe-pq-sdr", "the larger PQ picture first")
        << mp4 +
               "\n#0 Video h264 (und) [default] 640x360 PQ 735 kb/s"
               "\n#1 Video h264 (und) [default] 320x180 240 kb/s"
        << 0 << QByteArray("0: 1") << QByteArray("640x360") << QByteArray("240");
    // Both pictures are 640x360, so the default disposition on #1 decides. Neither line carries
    // kb/s, so the video bit rate stays empty.
    row("probe-second-default", "of two alike, the default one")
        << QByteArray(
               "matroska,webm"
               "\n#0 Video h264 640x360"
               "\n#1 Video h264 [default] 640x360 PQ")
        << 1 << QByteArray("1: 0") << QByteArray("640x360") << QByteArray();
    // Equal sizes and both default, so the first is kept. One client version prints the rotation
    // as 90 and the others as -90, and the listing must show the sign as it was read.
    row("probe-second-rotated", "of two alike, the first")
        << mp4 +
               "\n#0 Video h264 (und) [default] 64x36 18 kb/s"
               "\n#1 Video h264 (und) [default] 64x36 turned " +
               (v == "5.1" ? "90" : "-90") + " 18 kb/s"
        << 0 << QByteArray("0: 1") << QByteArray("64x36") << QByteArray("18");
    // With no input the listing is empty and nothing is rendered. The size is "x" because Width
    // and Height are both empty and are joined by "x".
    row("probe-missing", "no input")
        << QByteArray() << -1 << QByteArray() << QByteArray("x") << QByteArray();
  }
}

// The same report is read two ways: ReadInputLines for the listing alone, and ReadProbeOutput for
// the whole Tffinfo. Their listings must be equal, so the two readings cannot drift apart.
void tst_InputLines::eachClientsTranscript() {
  QFETCH(QString, version);
  QFETCH(QString, name);
  QFETCH(QByteArray, listing);
  QFETCH(int, rendered);
  QFETCH(QByteArray, named);
  QFETCH(QByteArray, size);
  QFETCH(QByteArray, videoBitrate);
  // An empty report would let every comparison below pass on nothing, so the row fails at once.
  const QByteArray report = velmora::test::Transcript(version, name);
  QVERIFY(!report.isEmpty());

  QCOMPARE(Describe(ReadInputLines(report.toStdString()).listing), listing);

  Tffinfo info;
  ReadProbeOutput(report.toStdString(), info);
  QCOMPARE(Describe(info.Streams), listing);
  QCOMPARE(info.VideoStream, rendered);
  // The duration is checked against the regex reading of the report's own Duration line, so a
  // title imitating that line in a transcript must not change the figure.
  QCOMPARE(Q(info.Duration), PrintedDuration(report));
  QCOMPARE(Q(info.Width + "x" + info.Height), size);
  QCOMPARE(Q(info.VideoBitrate), videoBitrate);
  // A negative NamedVideoStream means the words name no video stream and an empty text is
  // expected. Otherwise the text is "n: " followed by OtherVideoStreams joined with spaces, e.g.
  // "0: 2".
  const int namedStream = NamedVideoStream(info);
  QCOMPARE(namedStream < 0
               ? QByteArray()
               : QByteArray::number(namedStream) + ": " + Streams(OtherVideoStreams(info)),
           named);
  // These checks run only when the rendered index resolves to a stream. The record's top-level
  // Colours and Rotation must then equal that stream's own.
  if (const MediaStream* video = info.Streams.stream(info.VideoStream)) {
    QCOMPARE(info.Colours, video->colours);
    QCOMPARE(info.Rotation, video->rotation);
  }
}

void tst_InputLines::streamLines_data() {
  QTest::addColumn<QByteArray>("lines");  // after the Duration line
  QTest::addColumn<QByteArray>("listing");

  // The bracket after "#0:1" is taken as a language up to the last "):" before a kind, so "x):
  // Video: h264, 4000x3000, 9 kb/s (y" is only a language. The stream is Audio, and 4000x3000
  // never becomes a size.
  QTest::newRow("a language that holds a stream's words is only its language")
      << QByteArray(
             "  Stream #0:0: Video: h264, yuv420p, 640x360, 25 fps\n"
             "  Stream #0:1(x): Video: h264, 4000x3000, 9 kb/s (y): Audio: aac, 48000 Hz, "
             "stereo, fltp, 128 kb/s (default)\n")
      << QByteArray(
             "matroska,webm"
             "\n#0 Video h264 640x360"
             "\n#1 Audio aac (x): Video: h264, 4000x3000, 9 kb/s (y) [default] 48000 Hz stereo "
             "128 kb/s");
  // "(ssa)" and "(mp3float)" right after the codec are dropped. "(default)" and "(forced)" become
  // dispositions. "5.1(side)" stays a channel layout, and "(24 bit)" is neither.
  QTest::newRow("a decoder's name in brackets is no disposition")
      << QByteArray(
             "  Stream #0:0(eng): Subtitle: ass (ssa) (default) (forced)\n"
             "  Stream #0:1: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 192 kb/s\n"
             "  Stream #0:2: Audio: flac, 96000 Hz, 5.1(side), s32 (24 bit) (default)\n")
      << QByteArray(
             "matroska,webm"
             "\n#0 Subtitle ass (eng) [default] [forced]"
             "\n#1 Audio mp3 44100 Hz stereo 192 kb/s"
             "\n#2 Audio flac [default] 96000 Hz 5.1(side)");
  // The later line for #0:1 under Program 2 is ignored, so the first line's 48000 Hz, stereo and
  // 384 kb/s stand. The listing is in index order although #0:0 is printed last. The service_name
  // text that imitates a Duration line adds nothing.
  QTest::newRow("a stream listed twice (two programs) counts once, by its first line")
      << QByteArray(
             "  Program 1 \n"
             "    Metadata:\n"
             "      service_name    : Duration: 09:00:00.00, x\n"
             "  Stream #0:1[0x101]: Audio: mp2 ([3][0][0][0] / 0x0003), 48000 Hz, stereo, fltp, "
             "384 kb/s\n"
             "  Program 2 \n"
             "  Stream #0:1[0x101]: Audio: mp2, 8000 Hz, mono, fltp, 1 kb/s\n"
             "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), "
             "yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], 25 fps, 90k tbn\n")
      << QByteArray(
             "matroska,webm"
             "\n#0 Video h264 1920x1080"
             "\n#1 Audio mp2 48000 Hz stereo 384 kb/s");
  // The "Stream group" line is not a stream, but the stream indented inside the group is. Its
  // Display Matrix side data gives rotation -90 and "pc" in its pixel format gives full range.
  // "Unknown: none" is kept with the Unknown kind.
  QTest::newRow("streams of a stream group, and the group's own lines")
      << QByteArray(
             "  Stream group #0:0[0x3]: Tile Grid: hevc, 4000x3000 (default)\n"
             "    Metadata:\n"
             "      title           : x\n"
             "    Stream #0:0[0x1]: Video: hevc (Main), yuv420p(pc, bt709), 512x512, 1 fps "
             "(default) (dependent)\n"
             "      Side data:\n"
             "        Display Matrix: rotation of -90.00 degrees\n"
             "  Stream #0:1[0x2]: Unknown: none\n")
      << QByteArray(
             "matroska,webm"
             "\n#0 Video hevc [default] [dependent] 512x512 turned -90 pc"
             "\n#1 Unknown none");
  // Metadata lines, their continuation lines and chapter titles that imitate stream lines add no
  // stream. A stream's own comment, displaymatrix and rotate entries set neither a size nor a
  // rotation. Only the Chapters section itself is marked.
  QTest::newRow("the file's text never lists a stream or a size")
      << QByteArray(
             "  Metadata:\n"
             "    title           : Stream #0:7: Video: h264, 9x9, 1 kb/s\n"
             "                    : Stream #0:8: Audio: aac\n"
             "  Chapters:\n"
             "    Chapter #0:0: start 0.000000, end 5.000000\n"
             "      Metadata:\n"
             "        title           : Stream #0:9: Video: h264, 4000x3000,\n"
             "  Stream #0:0: Video: h264, yuv420p, 640x360, 25 fps\n"
             "    Metadata:\n"
             "      comment         : size 16x2000, ok\n"
             "      displaymatrix: rotation of 90.00 degrees: x\n"
             "      rotate          : 90\n")
      << QByteArray("matroska,webm chapters\n#0 Video h264 640x360");
  // Each line is rejected for its own reason: an empty index, an overlong index, no colon after
  // the bracket, the kind "Picture", an unclosed bracket, input #1, and an indent of three spaces.
  QTest::newRow("lines that are no stream line")
      << QByteArray(
             "  Stream #0:: Video: h264, 640x360, 25 fps\n"
             "  Stream #0:1234567890: Video: h264, 640x360, 25 fps\n"
             "  Stream #0:3(eng) Audio: aac\n"
             "  Stream #0:4: Picture: x\n"
             "  Stream #0:5[0x1: Video: h264, 640x360, 25 fps\n"
             "  Stream #1:0: Video: h264, 640x360, 25 fps\n"
             "   Stream #0:6: Video: h264, 640x360, 25 fps\n")
      << QByteArray("matroska,webm");
  // Reading stops at the first line that is not indented, so neither the output's stream nor the
  // second input's stream is listed.
  QTest::newRow("after the input's block: another input, an output")
      << QByteArray(
             "  Stream #0:0: Video: h264, 320x240, 25 fps\n"
             "Output #0, mp4, to 'b.mp4':\n"
             "  Stream #0:1: Video: h264, 640x360, 25 fps\n"
             "Input #0, mov, from 'c.mov':\n"
             "  Stream #0:2: Video: h264, 640x360, 25 fps\n")
      << QByteArray("matroska,webm\n#0 Video h264 320x240");
}

void tst_InputLines::streamLines() {
  QFETCH(QByteArray, lines);
  QFETCH(QByteArray, listing);
  // Prepending kHead makes each row a complete input block with a Duration line.
  const InputLines input = ReadInputLines((kHead + lines).toStdString());
  QCOMPARE(Describe(input.listing), listing);
  // The figures are read from the input's lines, the languages left out.
  QVERIFY(input.figures.starts_with("  Duration: 00:00:10.00,"));
  // Only the first row carries the language "(x)". For the other rows this check holds on any
  // reading.
  QVERIFY(input.figures.find("(x)") == std::string::npos);
}

void tst_InputLines::renderedStream_data() {
  QTest::addColumn<QByteArray>("lines");
  QTest::addColumn<int>("rendered");
  QTest::addColumn<QByteArray>("named");  // the stream the words name, then the others

  // Builds "  Stream #0:i: Video: h264, yuv420p, SIZE, 25 fps" plus a tail, e.g. video(1,
  // "640x360", " (default)") ends in "25 fps (default)".
  const auto video = [](int index, const char* size, const char* tail = "") {
    return "  Stream #0:" + QByteArray::number(index) + ": Video: h264, yuv420p, " + size +
           ", 25 fps" + tail + "\n";
  };
  // With a single video stream the expected named text is empty, so NamedVideoStream must return a
  // negative value here.
  QTest::newRow("one picture: the client's own choice") << video(0, "640x360") << 0 << QByteArray();
  QTest::newRow("one picture after the sound")
      << "  Stream #0:0: Audio: aac, 48000 Hz\n" + video(1, "640x360") << 1 << QByteArray();
  QTest::newRow("the larger picture")
      << video(0, "320x180") + video(1, "640x360") << 1 << QByteArray("1: 0");
  QTest::newRow("the first of equals")
      << video(0, "640x360") + video(1, "640x360") << 0 << QByteArray("0: 1");
  // Using the weighting ReadPrinted applies in the probe test: 640x360 is 230400 pixels plus
  // 5000000 for the default, 5230400 in all, above 1920x1080's 2073600.
  QTest::newRow("the default one, as the client weighs it")
      << video(0, "1920x1080") + video(1, "640x360", " (default)") << 1 << QByteArray("1: 0");
  // 2400x2400 is 5760000 pixels, above 320x240's 76800 plus the 5000000 default weight, 5076800 in
  // all.
  QTest::newRow("a picture large enough beats the default")
      << video(0, "2400x2400") + video(1, "320x240", " (default)") << 0 << QByteArray("0: 1");
  // The attached picture is larger but is never a candidate, so the only other picture, #0, is
  // rendered.
  QTest::newRow("a larger cover is not the picture")
      << video(0, "360x640") + video(1, "1920x1080", " (attached pic)") << 0 << QByteArray("0: 1");
  // A cover alone leaves nothing to render: -1, and no stream is named.
  QTest::newRow("only a cover: no picture to render")
      << "  Stream #0:0: Audio: mp3, 44100 Hz\n" + video(1, "600x600", " (attached pic)") << -1
      << QByteArray();
  // "none" in place of a size keeps #0 from being rendered, yet it is still counted among the
  // other video streams in "1: 0".
  QTest::newRow("a picture without a size is not rendered")
      << "  Stream #0:0: Video: h264, none, 25 fps\n" + video(1, "320x240") << 1
      << QByteArray("1: 0");
  QTest::newRow("no video") << QByteArray("  Stream #0:0: Audio: aac, 48000 Hz\n") << -1
                            << QByteArray();
}

void tst_InputLines::renderedStream() {
  QFETCH(QByteArray, lines);
  QFETCH(int, rendered);
  QFETCH(QByteArray, named);
  Tffinfo info;
  // kHead carries a nonzero duration, so every row must read successfully.
  QVERIFY(ReadProbeOutput((kHead + lines).toStdString(), info));
  // The choice made from the listing alone must equal the VideoStream that the full probe
  // recorded.
  QCOMPARE(RenderedVideoStream(info.Streams), rendered);
  QCOMPARE(info.VideoStream, rendered);
  const int namedStream = NamedVideoStream(info);
  QCOMPARE(namedStream < 0
               ? QByteArray()
               : QByteArray::number(namedStream) + ": " + Streams(OtherVideoStreams(info)),
           named);
  // The frame size is the rendered picture's, or none.
  const MediaStream* video = info.Streams.stream(rendered);
  // When no stream resolves, both sides of each comparison must be empty.
  QCOMPARE(Q(info.Width), video != nullptr ? Q(video->width) : QByteArray());
  QCOMPARE(Q(info.Height), video != nullptr ? Q(video->height) : QByteArray());
}

// Runs the tests with a console application object only, so no display is needed.
QTEST_GUILESS_MAIN(tst_InputLines)
#include "tst_inputlines.moc"
