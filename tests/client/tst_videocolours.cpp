// HDR video: the probe reads PQ and HLG from the rendered video stream line (a
// name the client echoes does not count), the client's filter list says
// whether it can tone-map, and the words for such a video.

#include <QtTest>

#include "base/TextUtil.h"
#include "clearness/FilterChain.h"
#include "clearness/ToneMap.h"
#include "clearness/ToneMapCheck.h"
#include "client/AsClientPrints.h"
#include "client/ProbeMedia.h"
#include "client/VideoColours.h"

using namespace velmora;

// Registers HdrTransfer with Qt's meta-type system so that QTest::addColumn<HdrTransfer> and
// QFETCH can carry it in data rows as if it were a built-in type.
Q_DECLARE_METATYPE(velmora::HdrTransfer)

namespace {

// This is the probe's first report line, and it echoes the input name in quotes;
// echoedNamesDoNotCount builds its own copy with a hostile name inside that quote.
const char* const kInput = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'phone.mp4':\n";
const char* const kDuration = "  Duration: 00:00:02.00, start: 0.000000, bitrate: 96 kb/s\n";

// Builds a video stream line in the shape the probe prints. The pixel format and colour text go in
// the slot between the codec and the picture size, so rows differ only in that slot and, after
// replace(), in the stream number.
QByteArray VideoLine(const QByteArray& pixels) {
  return "  Stream #0:0[0x1](und): Video: hevc (Main 10) (hvc1 / 0x31637668), " + pixels +
         ", 320x180 [SAR 1:1 DAR 16:9], 90 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n";
}

// The text in brackets is read as range, then matrix/primaries/transfer, and the transfer name
// decides PQ. kSdr gives a single name, bt709, which the reader must take to stand for all three.
const QByteArray kPq = "yuv420p10le(tv, bt2020nc/bt2020/smpte2084, progressive)";
const QByteArray kSdr = "yuv420p(tv, bt709, progressive)";

}  // namespace

class tst_VideoColours : public QObject {
  Q_OBJECT

 private slots:
  void readsTheRenderedVideoStream_data();
  void readsTheRenderedVideoStream();
  void echoedNamesDoNotCount_data();
  void echoedNamesDoNotCount();
  void filterList_data();
  void filterList();
  void toneMapWords();
  void noticeSaysWhatTheCopyWillBe();
};

// Each row gives a whole report plus the transfer and range expected from it. "tv" reads as
// limited range and "pc" as full. The BT.2020 10-bit row shows that neither bit depth nor
// primaries make a video HDR; only the transfer name does.
void tst_VideoColours::readsTheRenderedVideoStream_data() {
  QTest::addColumn<QByteArray>("report");
  QTest::addColumn<HdrTransfer>("transfer");
  QTest::addColumn<bool>("fullRange");

  const QByteArray head = QByteArray(kInput) + kDuration;
  QTest::newRow("PQ, as a phone writes it") << head + VideoLine(kPq) << HdrTransfer::Pq << false;
  QTest::newRow("HLG") << head + VideoLine(
                                     "yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67, progressive)")
                       << HdrTransfer::Hlg << false;
  QTest::newRow("HLG, full range")
      << head + VideoLine("yuv420p10le(pc, bt2020nc/bt2020/arib-std-b67)") << HdrTransfer::Hlg
      << true;
  QTest::newRow("PQ with matrix and primaries unknown")
      << head + VideoLine("yuv420p10le(tv, unknown/unknown/smpte2084, progressive)")
      << HdrTransfer::Pq << false;
  QTest::newRow("SDR, one name for all three")
      << head + VideoLine(kSdr) << HdrTransfer::None << false;
  QTest::newRow("SDR, full range")
      << head + VideoLine("yuvj420p(pc, bt709/bt709/bt709)") << HdrTransfer::None << true;
  QTest::newRow("10-bit BT.2020 SDR is not HDR")
      << head + VideoLine("yuv420p10le(tv, bt2020nc/bt2020/bt2020-10)") << HdrTransfer::None
      << false;
  QTest::newRow("no colour details") << head + VideoLine("yuv420p") << HdrTransfer::None << false;
  QTest::newRow("audio first, then the video")
      << head + "  Stream #0:0: Audio: aac (LC), 48000 Hz, stereo, fltp, 96 kb/s\n" +
             VideoLine(kPq).replace("#0:0", "#0:1")
      << HdrTransfer::Pq << false;
  // Only the first video stream is read, so the SDR line wins even though a PQ stream follows it.
  QTest::newRow("of two pictures alike, the first")
      << head + VideoLine(kSdr) + VideoLine(kPq).replace("#0:0", "#0:1") << HdrTransfer::None
      << false;
  // The title value holds the exact text of an HDR stream line, but it sits inside a metadata
  // entry. The real SDR stream line that follows must be the one that is read.
  QTest::newRow("a title that reads like a stream line")
      << head + "  Metadata:\n    title           : Stream #0:0: Video: " + kPq + "\n" +
             VideoLine(kSdr)
      << HdrTransfer::None << false;
  // Only the input line ends in a lone '\r', so a CR must split lines just as LF does, or the PQ
  // stream line would not start a line.
  QTest::newRow("CR line ends") << QByteArray(kInput).replace('\n', '\r') + VideoLine(kPq)
                                << HdrTransfer::Pq << false;
  // Here the bracket never closes and no line end follows. Colour details that are cut off read as
  // None, not as the partial transfer name.
  QTest::newRow("nothing after the bracket opens")
      << head + "  Stream #0:0: Video: hevc, yuv420p10le(tv, bt2020nc/bt2020/smpte2084"
      << HdrTransfer::None << false;
  QTest::newRow("no video") << head << HdrTransfer::None << false;
}

// ReadVideoColours is given the whole report as one string and returns both the transfer and the
// range in a single VideoColours.
void tst_VideoColours::readsTheRenderedVideoStream() {
  QFETCH(QByteArray, report);
  QFETCH(HdrTransfer, transfer);
  QFETCH(bool, fullRange);
  const VideoColours colours = ReadVideoColours(report.toStdString());
  QCOMPARE(colours.transfer, transfer);
  QCOMPARE(colours.fullRange, fullRange);
}

// path is the raw file name and printedForm says whether the report shows it in the client's
// printed form. stream is the real stream line that follows it, and transfer is what must be read
// once the echoed name is removed.
void tst_VideoColours::echoedNamesDoNotCount_data() {
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<bool>("printedForm");  // the client shows control bytes as "?"
  QTest::addColumn<QByteArray>("stream");
  QTest::addColumn<HdrTransfer>("transfer");

  // The name holds a newline followed by a full PQ stream line, so once echoed into the report it
  // forms a stream line of its own ahead of the real SDR one.
  const QByteArray hdrName = "/v/a\n  Stream #0:0: Video: hevc, " + kPq + ", 320x180, x.mp4";
  QTest::newRow("an HDR stream line in the name of an SDR video")
      << hdrName << false << VideoLine(kSdr) << HdrTransfer::None;
  // The leading 0x01 byte is shown as "?" in the printed report, so the echoed name no longer
  // matches the raw path byte for byte. WithoutEchoedPath must still find it and take it out.
  QTest::newRow("the same, as the client prints it")
      << QByteArray("/v/\x01") + hdrName << true << VideoLine(kSdr) << HdrTransfer::None;
  QTest::newRow("an SDR stream line in the name of an HDR video")
      << QByteArray("/v/a\n  Stream #0:0: Video: h264, " + kSdr + ", 320x180, x.mp4") << false
      << VideoLine(kPq) << HdrTransfer::Pq;
}

// The report is built with the name echoed inside the input line. WithoutEchoedPath is given the
// raw path, never the shown form, and ReadProbeOutput then fills info.Colours from what remains.
void tst_VideoColours::echoedNamesDoNotCount() {
  QFETCH(QByteArray, path);
  QFETCH(bool, printedForm);
  QFETCH(QByteArray, stream);
  QFETCH(HdrTransfer, transfer);
  const std::string shown = printedForm ? AsClientPrints(path.toStdString()) : path.toStdString();
  const std::string output = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '" + shown + "':\n" +
                             kDuration + stream.toStdString();
  Tffinfo info;
  QVERIFY(ReadProbeOutput(WithoutEchoedPath(output, path.toStdString()), info));
  QCOMPARE(info.Colours.transfer, transfer);
  // Without taking the name out, the first row would be read as HDR: the
  // rows show a fault, not a coincidence.
  if (!printedForm && transfer == HdrTransfer::None)
    QCOMPARE(ReadVideoColours(output).transfer, HdrTransfer::Pq);
}

// Each filter line holds a three-character flag field, the name, the pad types and a description.
// Only whole names in that name slot count, and sidedata, tonemap and zscale must all be present
// for tone-mapping to be possible.
void tst_VideoColours::filterList_data() {
  QTest::addColumn<QByteArray>("list");
  QTest::addColumn<bool>("canToneMap");

  const QByteArray legend =
      "Filters:\n"
      "  T.. = Timeline support\n"
      "  .S. = Slice threading\n"
      "  ..C = Command support\n"
      "  A = Audio input/output\n"
      "  V = Video input/output\n"
      "  N = Dynamic number and/or type of input/output\n"
      "  | = Source or sink filter\n";
  // eq appears in the failing rows too, so it is neither needed nor enough for the answer.
  const QByteArray eq = " T.C eq                V->V       Adjust brightness, contrast, gamma.\n";
  const QByteArray zscale =
      " .SC zscale            V->V       Apply resizing, colorspace and bit depth conversion.\n";
  const QByteArray tonemap =
      " .S. tonemap           V->V       Conversion to/from different dynamic ranges.\n";
  const QByteArray sidedata =
      " T.. sidedata          V->V       Manipulate video frame side data.\n";
  QTest::newRow("all listed") << legend + eq + sidedata + tonemap + zscale << true;
  QTest::newRow("CRLF line ends")
      << QByteArray(legend + eq + sidedata + tonemap + zscale).replace("\n", "\r\n") << true;
  QTest::newRow("built without zimg: no zscale") << legend + eq + sidedata + tonemap << false;
  QTest::newRow("no tonemap") << legend + eq + sidedata + zscale << false;
  QTest::newRow("no sidedata") << legend + eq + tonemap + zscale << false;
  // tonemap_vaapi shares the tonemap prefix but is a different filter, so the software tonemap
  // still counts as missing.
  QTest::newRow("only a hardware tonemap")
      << legend + sidedata + zscale +
             " ... tonemap_vaapi     V->V       VAAPI VPP for tone-mapping\n"
      << false;
  QTest::newRow("named in a description only")
      << legend + eq +
             " ..C scale             V->V       Like zscale, without tonemap.\n"
             " ... tonemapx          V->V       Not the one.\n"
      << false;
  // The names stand without the flag field of a filter line, so none of these lines counts as a
  // listed filter.
  QTest::newRow("names in a line that is no filter")
      << legend + "zscale tonemap\n  zscale V->V\n tonemap\n"
      << false;
  // An empty list, as from a client that printed nothing, means no tone-mapping.
  QTest::newRow("nothing") << QByteArray() << false;
}

void tst_VideoColours::filterList() {
  QFETCH(QByteArray, list);
  QFETCH(bool, canToneMap);
  QCOMPARE(ListsToneMapFilters(list.toStdString()), canToneMap);
}

// For PQ at TV range, the chain drops two side-data types, converts to linear light with npl=100
// in 32-bit float RGB, tone-maps with mobius, and converts back to BT.709 TV-range yuv420p. The
// HLG row shows that the input range (rin) follows the source's range.
void tst_VideoColours::toneMapWords() {
  const std::string pq = ToneMapFilter({HdrTransfer::Pq, false});
  QCOMPARE(QByteArray::fromStdString(pq),
           QByteArray("sidedata=mode=delete:type=MASTERING_DISPLAY_METADATA,"
                      "sidedata=mode=delete:type=CONTENT_LIGHT_LEVEL,"
                      "zscale=tin=smpte2084:min=bt2020nc:pin=bt2020:rin=tv:t=linear:p=bt709:"
                      "npl=100,format=gbrpf32le,tonemap=mobius:param=0.7:peak=10:desat=0,"
                      "zscale=tin=linear:pin=bt709:t=bt709:m=bt709:r=tv,format=yuv420p"));
  const std::string hlgFull = ToneMapFilter({HdrTransfer::Hlg, true});
  QVERIFY(hlgFull.find(",zscale=tin=arib-std-b67:min=bt2020nc:pin=bt2020:rin=pc:") !=
          std::string::npos);
  // The SDR copy is always TV range, whatever the source's range.
  QVERIFY(hlgFull.ends_with(":r=tv,format=yuv420p"));
  // SDR needs no tone map, so its words are empty, whatever the range.
  QVERIFY(ToneMapFilter({HdrTransfer::None, true}).empty());

  // The eq follows the tone map; without one the words are the eq's alone.
  ClearnessOptions sharp;
  sharp.sharpen = true;
  QCOMPARE(QByteArray::fromStdString(FilterValue(sharp, pq)),
           QByteArray::fromStdString(pq + ",eq=contrast=1:brightness=0:saturation=1:gamma=1:"
                                          "gamma_r=1:gamma_g=1:gamma_b=1,unsharp=5:5:1:5:5:0"));
  QCOMPARE(QByteArray::fromStdString(FilterValue(sharp, "")),
           QByteArray::fromStdString(FilterValue(sharp)));
}

// ColourNotice is empty for SDR whatever the flag. The rows check only key words: a PQ notice with
// the flag set names HDR, PQ and SDR, and an HLG notice with the flag clear warns of a washed-out
// look.
void tst_VideoColours::noticeSaysWhatTheCopyWillBe() {
  QVERIFY(ColourNotice({HdrTransfer::None, false}, true).empty());
  QVERIFY(ColourNotice({HdrTransfer::None, false}, false).empty());
  const QString pq = QString::fromStdString(ColourNotice({HdrTransfer::Pq, false}, true));
  // QVERIFY2 prints the whole notice on failure, so a wording change shows what the text now says.
  QVERIFY2(pq.contains("HDR") && pq.contains("PQ") && pq.contains("SDR"), qPrintable(pq));
  const QString hlg = QString::fromStdString(ColourNotice({HdrTransfer::Hlg, false}, false));
  QVERIFY2(hlg.contains("HLG") && hlg.contains("washed out"), qPrintable(hlg));
}

// Runs the tests under a QCoreApplication with no GUI, so they can run headless.
QTEST_GUILESS_MAIN(tst_VideoColours)
#include "tst_videocolours.moc"
