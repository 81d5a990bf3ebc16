/*
 * Checks the conversion logic that sits around the external client: the save-dialog filter text
 * built from the source name, the argument list and bit rate passed to the client, and the reading
 * of its progress output into a gauge and a label. It also checks the search for error markers
 * that skips echoed file names, and ConversionTarget, which picks where output is written. For an
 * ordinary path that is a file in the target's folder, then moved onto the target by commit(), or
 * handled by abandon() or the destructor. Special targets are written in place, and the modes of
 * new and replaced files are checked too. The tests run against real temporary folders and need a
 * POSIX file system.
 */
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clearness/FilterChain.h"
#include "client/ArgumentList.h"
#include "client/Tffinfo.h"
#include "conversion/ConversionTarget.h"
#include "conversion/ConvertArguments.h"
#include "conversion/ProgressChunk.h"
#include "conversion/SaveFilter.h"
#include "support/FileChecks.h"
#include "support/ScratchFileSystems.h"
#include "support/TargetOutcome.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// B and S copy bytes between QByteArray and std::string without any encoding step, so names that
// are not valid UTF-8 survive unchanged.
QByteArray B(const std::string& s) {
  return QByteArray::fromStdString(s);
}
std::string S(const QByteArray& b) {
  return b.toStdString();
}

// The fourteen types of the save dialog, in the order the user sees them.
const QByteArrayList kListedTypes = {"AVI", "MPG",  "MPEG", "WMV", "MP4", "M4V", "FLV",
                                     "MKV", "WEBM", "MOV",  "VOB", "ASF", "TS",  "MTS"};

// Returns the permission bits together with the setuid, setgid and sticky bits, or -1 when stat
// fails. stat follows symlinks, so a link reports its target's mode. For example, st_mode 0100644
// gives 0644.
int ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// umask() returns the previous mask, which the constructor keeps so the destructor can put it
// back. The mask belongs to the whole process, so any file created in the meantime is affected,
// not only the test's own files.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : m_old(umask(mask)) {}
  ~UmaskScope() { umask(m_old); }

 private:
  mode_t m_old;
};

// The pipe-separated filter text as description/pattern pairs.
void SplitFilter(const std::string& filter, QByteArrayList& descriptions,
                 QByteArrayList& patterns) {
  // Splitting "a|b|" gives "a", "b" and an empty last part; takeLast drops that empty part. A text
  // with no final bar leaves a non-empty last part and fails.
  QByteArrayList parts = B(filter).split('|');
  QVERIFY2(!parts.isEmpty() && parts.takeLast().isEmpty(), "the text must end with a bar");
  // An odd count would leave a description with no pattern after it.
  QVERIFY2(parts.size() % 2 == 0, filter.c_str());
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    descriptions << parts[i];
    patterns << parts[i + 1];
  }
}

}  // namespace

class tst_ConversionLogic : public QObject {
  Q_OBJECT

 private slots:
  void saveFilter_data();
  void saveFilter();
  void saveFilterExactText();

  void convertArguments_data();
  void convertArguments();
  void fileNamesStayOneWord_data();
  void fileNamesStayOneWord();
  void chooseBitrate_data();
  void chooseBitrate();

  void parseProgressChunk_data();
  void parseProgressChunk();
  void readProgress_data();
  void readProgress();
  void markersOutsideNames_data();
  void markersOutsideNames();

  void newTarget_data();
  void newTarget();
  void replacingTarget_data();
  void replacingTarget();
  void commitThatCannotMoveLeavesTarget();
  void partialOutputNeverOverwritesAFileThatAppeared();
  void writtenDirectly_data();
  void writtenDirectly();
  void permissions_data();
  void permissions();
};

// --- Save dialog filter ------------------------------------------------------

void tst_ConversionLogic::saveFilter_data() {
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<QByteArray>("firstDescription");
  QTest::addColumn<QByteArray>("firstPattern");
  QTest::addColumn<QByteArray>("defaultExt");
  QTest::addColumn<QByteArray>("skipped");  // the listed type the first entry stands for

  QTest::newRow("own type first and not listed twice")
      << QByteArray("/v/clip.mp4") << QByteArray("*.MP4") << QByteArray("*.mp4")
      << QByteArray("mp4") << QByteArray("MP4");
  QTest::newRow("upper-case source keeps its default as typed")
      << QByteArray("/v/clip.AVI") << QByteArray("*.AVI") << QByteArray("*.avi")
      << QByteArray("AVI") << QByteArray("AVI");
  QTest::newRow("mixed case") << QByteArray("/v/clip.Avi") << QByteArray("*.AVI")
                              << QByteArray("*.avi") << QByteArray("Avi") << QByteArray("AVI");
  QTest::newRow("unlisted type gives fifteen entries")
      << QByteArray("/v/clip.3gp") << QByteArray("*.3GP") << QByteArray("*.3gp")
      << QByteArray("3gp") << QByteArray();
  QTest::newRow("no extension") << QByteArray("/v/clip") << QByteArray("*") << QByteArray("*")
                                << QByteArray() << QByteArray();
  QTest::newRow("dot only in a folder name") << QByteArray("/v/season.2/clip") << QByteArray("*")
                                             << QByteArray("*") << QByteArray() << QByteArray();
  // Extensions are matched whole: ".ts" removes only TS, and ".mpe" matches neither MPG nor MPEG.
  QTest::newRow(".ts skips TS but keeps MTS")
      << QByteArray("/v/clip.ts") << QByteArray("*.TS") << QByteArray("*.ts") << QByteArray("ts")
      << QByteArray("TS");
  QTest::newRow("prefix of a listed type is another type")
      << QByteArray("/v/clip.mpe") << QByteArray("*.MPE") << QByteArray("*.mpe")
      << QByteArray("mpe") << QByteArray();
}

// The expected list is the own entry followed by the fourteen listed types in dialog order, with
// the skipped one left out. An empty skipped value matches no type, so all fourteen stay.
void tst_ConversionLogic::saveFilter() {
  QFETCH(QByteArray, source);
  QFETCH(QByteArray, firstDescription);
  QFETCH(QByteArray, firstPattern);
  QFETCH(QByteArray, defaultExt);
  QFETCH(QByteArray, skipped);

  const SaveFilter result = BuildSaveFilter(S(source));
  QCOMPARE(B(result.defaultExt), defaultExt);

  QByteArrayList descriptions;
  QByteArrayList patterns;
  SplitFilter(result.filter, descriptions, patterns);
  // A failing QVERIFY inside SplitFilter returns only from that helper, so the test must stop here
  // itself before comparing lists that were never filled.
  if (QTest::currentTestFailed()) return;

  QByteArrayList expectedDescriptions{firstDescription};
  QByteArrayList expectedPatterns{firstPattern};
  for (const QByteArray& type : kListedTypes) {
    if (type == skipped) continue;
    expectedDescriptions << "*." + type;
    expectedPatterns << "*." + type.toLower();
  }
  QCOMPARE(descriptions, expectedDescriptions);
  QCOMPARE(patterns, expectedPatterns);
}

// Pins the exact text for an MP4 source, including the trailing bar and the spot MP4 would have
// had in the list.
void tst_ConversionLogic::saveFilterExactText() {
  QCOMPARE(B(BuildSaveFilter("/v/clip.mp4").filter),
           QByteArray("*.MP4|*.mp4|*.AVI|*.avi|*.MPG|*.mpg|*.MPEG|*.mpeg|*.WMV|*.wmv|"
                      "*.M4V|*.m4v|*.FLV|*.flv|*.MKV|*.mkv|*.WEBM|*.webm|*.MOV|*.mov|"
                      "*.VOB|*.vob|*.ASF|*.asf|*.TS|*.ts|*.MTS|*.mts|"));
}

// --- Conversion command --------------------------------------------------------

void tst_ConversionLogic::convertArguments_data() {
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<QByteArray>("bitrate");
  QTest::addColumn<QByteArray>("filter");
  QTest::addColumn<QByteArray>("expected");
  QTest::addColumn<bool>("sdrTags");  // an HDR source tone-mapped to SDR

  const QByteArray eq = "eq=contrast=1:brightness=0";
  QTest::newRow("same type copies audio and keeps the bit rate")
      << QByteArray("/v/clip.mp4") << QByteArray("/v/out.mp4") << QByteArray("1500") << eq
      << QByteArray(
             R"( -i "/v/clip.mp4" -y -c:a copy -b:v 1500k -q:v 0 -vf eq=contrast=1:brightness=0 "/v/out.mp4")")
      << false;
  QTest::newRow("type compared upper-cased")
      << QByteArray("/v/clip.avi") << QByteArray("/v/clip.AVI") << QByteArray("812.5") << eq
      << QByteArray(
             R"( -i "/v/clip.avi" -y -c:a copy -b:v 812.5k -q:v 0 -vf eq=contrast=1:brightness=0 "/v/clip.AVI")")
      << false;
  QTest::newRow("no bit rate known: copy runs straight into -q:v")
      << QByteArray("/v/clip.mp4") << QByteArray("/v/out.mp4") << QByteArray() << eq
      << QByteArray(
             R"( -i "/v/clip.mp4" -y -c:a copy -q:v 0 -vf eq=contrast=1:brightness=0 "/v/out.mp4")")
      << false;
  QTest::newRow("other type re-encodes audio and drops the bit rate")
      << QByteArray("/v/clip.avi") << QByteArray("/v/clip.mkv") << QByteArray("1500") << eq
      << QByteArray(
             R"( -i "/v/clip.avi" -y -q:a 0 -q:v 0 -vf eq=contrast=1:brightness=0 "/v/clip.mkv")")
      << false;
  // The dot belongs to a folder name, so the source has no extension, the types differ, and audio
  // is re-encoded.
  QTest::newRow("dot in the source's folder is no extension")
      << QByteArray("/v/a.mp4/clip") << QByteArray("/v/out.mp4") << QByteArray("1500") << eq
      << QByteArray(
             R"( -i "/v/a.mp4/clip" -y -q:a 0 -q:v 0 -vf eq=contrast=1:brightness=0 "/v/out.mp4")")
      << false;
  ClearnessOptions sharp;
  sharp.sharpen = true;
  QTest::newRow("whole default filter with sharpening")
      << QByteArray("/v/clip.mp4") << QByteArray("/v/out.mp4") << QByteArray("96")
      << B(FilterValue(sharp))
      << QByteArray(
             R"( -i "/v/clip.mp4" -y -c:a copy -b:v 96k -q:v 0 -vf eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:gamma_b=1,unsharp=5:5:1:5:5:0 "/v/out.mp4")")
      << false;
  // With sdrTags the four BT.709 and TV-range tags follow -vf and come before the output name, so
  // they describe the filtered picture.
  QTest::newRow("HDR source: tagged BT.709 after the filter")
      << QByteArray("/v/phone.mov") << QByteArray("/v/out.mp4") << QByteArray("1500") << eq
      << QByteArray(
             R"( -i "/v/phone.mov" -y -q:a 0 -q:v 0 -vf eq=contrast=1:brightness=0 -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv "/v/out.mp4")")
      << true;
}

// Rows without sdrTags call the four-argument overload, so its default is exercised as well.
void tst_ConversionLogic::convertArguments() {
  QFETCH(QByteArray, source);
  QFETCH(QByteArray, output);
  QFETCH(QByteArray, bitrate);
  QFETCH(QByteArray, filter);
  QFETCH(QByteArray, expected);
  QFETCH(bool, sdrTags);
  const ArgumentList args =
      sdrTags ? BuildConvertArguments(S(source), S(output), S(bitrate), S(filter), true)
              : BuildConvertArguments(S(source), S(output), S(bitrate), S(filter));
  QCOMPARE(B(ArgumentText(args)), expected);
}

// Each row's names would break a command line built as text: spaces, quotes that close a quoted
// name, a leading dash that looks like an option, and bytes that are not UTF-8.
void tst_ConversionLogic::fileNamesStayOneWord_data() {
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<QByteArray>("output");

  QTest::newRow("spaces") << QByteArray("/v/my clip.mp4") << QByteArray("/v/my out.mp4");
  QTest::newRow("quotes that would end the quoted name")
      << QByteArray(R"(/v/a" -map 0 "b.mp4)") << QByteArray(R"(/v/x" -f null "y.mp4)");
  QTest::newRow("leading dash") << QByteArray("-clip.mp4") << QByteArray("-y.mp4");
  QTest::newRow("UTF-8 and Latin-1 bytes")
      << QByteArray("/v/caf\xc3\xa9.mp4") << QByteArray("/v/\xe9t\xe9.mp4");
}

// Words splits the argument list back into separate words. Each name must come back as exactly one
// unchanged word in its place. The two names share the mp4 type and no rate is given, so the list
// holds -c:a copy and no -b:v.
void tst_ConversionLogic::fileNamesStayOneWord() {
  QFETCH(QByteArray, source);
  QFETCH(QByteArray, output);
  const std::vector<std::string> words =
      Words(BuildConvertArguments(S(source), S(output), "", "eq=contrast=1"));
  const std::vector<std::string> expected{"-i",   S(source), "-y",  "-c:a",          "copy",
                                          "-q:v", "0",       "-vf", "eq=contrast=1", S(output)};
  QCOMPARE(words.size(), expected.size());
  for (std::size_t i = 0; i < words.size(); ++i) QCOMPARE(B(words[i]), B(expected[i]));
}

// The video rate is preferred, and the overall rate is used only when the video rate is empty. A
// result must be plain digits with at most one point and not a point alone. A video rate that is
// present but unusable, such as "N/A", gives empty rather than falling back.
void tst_ConversionLogic::chooseBitrate_data() {
  QTest::addColumn<QByteArray>("video");
  QTest::addColumn<QByteArray>("overall");
  QTest::addColumn<QByteArray>("expected");

  QTest::newRow("video bit rate wins")
      << QByteArray("1500") << QByteArray("1630") << QByteArray("1500");
  QTest::newRow("overall when no video bit rate")
      << QByteArray() << QByteArray("1630") << QByteArray("1630");
  QTest::newRow("neither known") << QByteArray() << QByteArray() << QByteArray();
  QTest::newRow("decimal figure") << QByteArray("812.5") << QByteArray() << QByteArray("812.5");
  QTest::newRow("probe left N/A and more lines in the overall rate")
      << QByteArray() << QByteArray("N/A\n  Stream #0:0: Video: h264") << QByteArray();
  QTest::newRow("unusable video rate does not fall back")
      << QByteArray("N/A") << QByteArray("1630") << QByteArray();
  QTest::newRow("two points") << QByteArray("1.2.3") << QByteArray() << QByteArray();
  QTest::newRow("a point alone") << QByteArray(".") << QByteArray() << QByteArray();
  QTest::newRow("sign or space is not plain")
      << QByteArray() << QByteArray(" -150") << QByteArray();
}

void tst_ConversionLogic::chooseBitrate() {
  QFETCH(QByteArray, video);
  QFETCH(QByteArray, overall);
  QFETCH(QByteArray, expected);
  Tffinfo info;
  info.VideoBitrate = S(video);
  info.Bitrate = S(overall);
  QCOMPARE(B(ChooseBitrate(info)), expected);
}

// --- Progress lines ----------------------------------------------------------

void tst_ConversionLogic::parseProgressChunk_data() {
  QTest::addColumn<QByteArray>("chunk");
  QTest::addColumn<QByteArray>("expected");

  QTest::newRow("between time= and the space before bitrate=")
      << QByteArray("size=     256kB time=00:01:30.50 bitrate=1048.6kbits/s")
      << QByteArray("00:01:30.50");
  QTest::newRow("two lines: the first one's time")
      << QByteArray(
             "size=0kB time=00:00:00.09 bitrate=4.1kbits/s\rsize=256kB time=00:00:02.00 "
             "bitrate=1048.6kbits/s")
      << QByteArray("00:00:00.09");
  QTest::newRow("no bitrate=") << QByteArray("size=256kB time=00:00:02.00 bitr") << QByteArray();
  // The only bitrate= comes before time=, and nothing follows time=, so there is no time to take.
  QTest::newRow("bitrate= before time=")
      << QByteArray("bitrate=1.0kbits/s\rsize=256kB time=00:00:02.00") << QByteArray();
  QTest::newRow("bitrate= right after time=") << QByteArray("time=bitrate=") << QByteArray();
}

void tst_ConversionLogic::parseProgressChunk() {
  QFETCH(QByteArray, chunk);
  QFETCH(QByteArray, expected);
  QCOMPARE(B(ParseProgressChunk(S(chunk))), expected);
}

// The gauge is 100 × elapsed / total, rounded half to even and held to 0..100. For example, 62.5 s
// of 124 s gives 50.4 and so 50, and 9.92 of 10 gives 99. A total that is zero, negative, infinite
// or NaN gives a label but no gauge. The label shows the time exactly as printed.
void tst_ConversionLogic::readProgress_data() {
  QTest::addColumn<QByteArray>("chunk");
  QTest::addColumn<double>("total");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("gauge");  // -1: no gauge value
  QTest::addColumn<QByteArray>("label");

  const int progress = int(ProgressKind::Progress);
  const int none = int(ProgressKind::None);
  const int unreadable = int(ProgressKind::Unreadable);
  // Lines as ffmpeg 5.1 prints them, with the given time.
  const auto line = [](const char* time) {
    return "frame=   50 fps=0.0 q=-0.0 size=     256kB time=" + QByteArray(time) +
           " bitrate=1048.6kbits/s speed=4.2x    \r";
  };
  const double inf = std::numeric_limits<double>::infinity();

  QTest::newRow("half of three minutes")
      << line("00:01:30.50") << 180.0 << progress << 50 << QByteArray("Process 00:01:30.50 ......");
  QTest::newRow("ffmpeg 5.1 line as printed")
      << QByteArray(
             "frame=   50 fps=0.0 q=-0.0 size=     256kB time=00:00:02.00 bitrate=1048.6kbits/s "
             "speed=4.2x")
      << 4.0 << progress << 50 << QByteArray("Process 00:00:02.00 ......");
  // 1 s of 8 s is exactly 12.5, and rounding half to even takes it down to 12; 3 s of 8 s gives
  // 37.5, which goes up to 38.
  QTest::newRow("12.5 rounds to the even 12")
      << line("00:00:01.00") << 8.0 << progress << 12 << QByteArray("Process 00:00:01.00 ......");
  QTest::newRow("37.5 rounds to the even 38")
      << line("00:00:03.00") << 8.0 << progress << 38 << QByteArray("Process 00:00:03.00 ......");
  QTest::newRow("final Lsize= line counts as progress")
      << QByteArray(
             "frame=   75 fps=0.0 q=-1.0 Lsize=      41kB time=00:00:03.01 bitrate= 112.1kbits/s "
             "speed=43.7x    \n")
      << 3.01 << progress << 100 << QByteArray("Process 00:00:03.01 ......");
  QTest::newRow("7.1 and 9.0: sizes in KiB, 9.0's elapsed=")
      << QByteArray(
             "frame=  147 fps=147 q=28.0 size=      36KiB time=00:00:07.48 bitrate=  39.9kbits/s "
             "speed=7.48x elapsed=0:00:01.00    \r")
      << 10.0 << progress << 75 << QByteArray("Process 00:00:07.48 ......");
  QTest::newRow("7.1's final line short of the duration")
      << QByteArray(
             "frame=  250 fps=188 q=-1.0 Lsize=     254KiB time=00:00:09.92 bitrate= 209.4kbits/s "
             "speed=7.46x    \n")
      << 10.0 << progress << 99 << QByteArray("Process 00:00:09.92 ......");
  QTest::newRow("beyond the total holds at 100")
      << line("00:00:09.00") << 8.0 << progress << 100 << QByteArray("Process 00:00:09.00 ......");
  // The hour count is far larger than any int, yet the gauge is held at 100 rather than
  // overflowing.
  QTest::newRow("hours beyond any int hold at 100")
      << line("99999999999999999999:00:00.00") << 1.0 << progress << 100
      << QByteArray("Process 99999999999999999999:00:00.00 ......");
  QTest::newRow("zero elapsed") << line("00:00:00.00") << 8.0 << progress << 0
                                << QByteArray("Process 00:00:00.00 ......");
  QTest::newRow("negative start time holds at 0")
      << QByteArray(
             "frame=    0 fps=0.0 q=0.0 size=       0kB time=-577014:32:22.77 bitrate=  "
             "-0.0kbits/s "
             "speed=N/A    \r")
      << 8.0 << progress << 0 << QByteArray("Process -577014:32:22.77 ......");
  QTest::newRow("fields shown as printed")
      << line("0:1:2.5") << 124.0 << progress << 50 << QByteArray("Process 0:1:2.5 ......");
  QTest::newRow("other text before the progress line")
      << "[aac @ 0x55d1] Qavg: 609.788\n" + line("00:00:02.00") << 4.0 << progress << 50
      << QByteArray("Process 00:00:02.00 ......");
  QTest::newRow("zero total: label but no gauge")
      << line("00:00:02.00") << 0.0 << progress << -1 << QByteArray("Process 00:00:02.00 ......");
  QTest::newRow("negative total") << line("00:00:02.00") << -4.0 << progress << -1
                                  << QByteArray("Process 00:00:02.00 ......");
  QTest::newRow("infinite total") << line("00:00:02.00") << inf << progress << -1
                                  << QByteArray("Process 00:00:02.00 ......");
  QTest::newRow("NaN total") << line("00:00:02.00") << std::nan("") << progress << -1
                             << QByteArray("Process 00:00:02.00 ......");

  QTest::newRow("stream mapping is not progress")
      << QByteArray(
             "Stream mapping:\n  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
             "Press [q] to stop, [?] for help\n")
      << 8.0 << none << -1 << QByteArray();
  QTest::newRow("line cut before time=")
      << QByteArray("frame=   50 fps=0.0 q=-0.0 size=     256kB ti") << 8.0 << none << -1
      << QByteArray();
  // A chunk that starts partway through the size field gives None even though it holds a complete
  // time= and bitrate=.
  QTest::newRow("rest of a line cut inside size=")
      << QByteArray("e=     256kB time=00:00:02.00 bitrate=1048.6kbits/s speed=4.2x    \r") << 8.0
      << none << -1 << QByteArray();

  // Unreadable marks a progress line whose time cannot be read: the value is N/A, the line is cut
  // before bitrate=, only a stale bitrate= comes before time=, or the time has no hours and
  // minutes.
  QTest::newRow("time=N/A")
      << QByteArray(
             "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A    \r")
      << 8.0 << unreadable << -1 << QByteArray();
  QTest::newRow("line cut before bitrate=")
      << QByteArray("frame=   50 fps=0.0 q=-0.0 size=     256kB time=00:00:02.00 bitr") << 8.0
      << unreadable << -1 << QByteArray();
  QTest::newRow("previous line's bitrate= before time=")
      << QByteArray(
             "bitrate=1048.6kbits/s speed=4.2x    \rframe=   51 fps=0.0 q=-0.0 size=     260kB "
             "time=00:00:02.04 bi")
      << 8.0 << unreadable << -1 << QByteArray();
  QTest::newRow("time without hours and minutes")
      << line("2.00") << 8.0 << unreadable << -1 << QByteArray();
}

// value_or(-1) turns a missing gauge into -1, so it can be compared with the column's "no gauge"
// value.
void tst_ConversionLogic::readProgress() {
  QFETCH(QByteArray, chunk);
  QFETCH(double, total);
  QFETCH(int, kind);
  QFETCH(int, gauge);
  QFETCH(QByteArray, label);

  const ProgressReading reading = ReadProgress(S(chunk), total);
  QCOMPARE(int(reading.kind), kind);
  QCOMPARE(reading.gauge.value_or(-1), gauge);
  QCOMPARE(B(reading.label), label);
}

// ContainsOutsideNames says whether the marker appears in the window anywhere outside the given
// names. A name covers the marker both as given and in the client's printed form. A name cut at
// either edge of the window still covers it, and with no names given any match counts.
void tst_ConversionLogic::markersOutsideNames_data() {
  QTest::addColumn<QByteArray>("window");
  QTest::addColumn<QByteArrayList>("names");
  QTest::addColumn<bool>("counts");

  const QByteArray marker = "No such file";
  const QByteArray name = "/v/No such file.mp4";
  QTest::newRow("inside the name as given") << "Input #0, mov, from '" + name + "':\n"
                                            << QByteArrayList{name} << false;
  QTest::newRow("after the name") << "from '" + name + "': No such file or directory\n"
                                  << QByteArrayList{name} << true;
  QTest::newRow("no names given") << "from '" + name + "':\n" << QByteArrayList() << true;
  QTest::newRow("the window starts inside the name")
      << QByteArray("ch file.mp4':\n") << QByteArrayList{name} << false;
  QTest::newRow("the window ends inside the name")
      << QByteArray("from '/v/No such fi") << QByteArrayList{"/v/No such file.mp4"} << false;
  // ffmpeg 5.1 prints control bytes 0x01-0x07 and 0x0E-0x1F of a name as "?".
  const QByteArray control = QByteArray("/v/\x01No such file\x1f\x0e.mp4");
  QTest::newRow("inside the name as the client prints it")
      << QByteArray("to '/v/?No such file??.mp4':\n") << QByteArrayList{control} << false;
  QTest::newRow("the printed name's window starts inside it")
      << QByteArray("No such file??.mp4':\n") << QByteArrayList{control} << false;
  // The name holds 7 bytes from 0x01-0x07 and 18 from 0x0E-0x1F, so the printed form starts with
  // 25 question marks.
  QTest::newRow("every byte the client shows as ?")
      << QByteArray("'?????????????????????????No such file'")
      << QByteArrayList{QByteArray("\x01\x02\x03\x04\x05\x06\x07\x0e\x0f\x10\x11\x12\x13"
                                   "\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
                                   "No such file")}
      << false;
  // Tab, line ends, backspace and DEL are printed as they are.
  const QByteArray kept = QByteArray("/v/\x08\x09\x0b\x0c\x7fNo such file.mp4");
  QTest::newRow("bytes the client keeps, as given") << "from '" + kept + "':\n"
                                                    << QByteArrayList{kept} << false;
  // The name's kept bytes appear as themselves, never as "?", so this printed text does not match
  // the name and the marker counts.
  QTest::newRow("bytes the client keeps are no ?")
      << QByteArray("from '/v/?????No such file.mp4':\n") << QByteArrayList{kept} << true;
  QTest::newRow("a printed name is no cover for the marker after it")
      << QByteArray("to '/v/?No such file??.mp4': No such file or directory\n")
      << QByteArrayList{control} << true;
}

// The names are copied into a std::vector<std::string> byte for byte, since that is the form the
// function takes.
void tst_ConversionLogic::markersOutsideNames() {
  QFETCH(QByteArray, window);
  QFETCH(QByteArrayList, names);
  QFETCH(bool, counts);
  std::vector<std::string> list;
  for (const QByteArray& n : names) list.push_back(S(n));
  QCOMPARE(ContainsOutsideNames(S(window), "No such file", list), counts);
}

// --- Where the output goes -----------------------------------------------------

void tst_ConversionLogic::newTarget_data() {
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<bool>("targetExists");

  QTest::newRow("success puts the output at the target")
      << int(Commit) << QByteArray("NEW") << true;
  QTest::newRow("failure leaves the partial output at the target")
      << int(Abandon) << QByteArray("PART") << true;
  QTest::newRow("going out of scope counts as a failure")
      << int(Destroy) << QByteArray("PART") << true;
  QTest::newRow("cancel before anything was written leaves no file")
      << int(Abandon) << QByteArray() << false;
}

// The constructor already creates the temporary file beside the target, while the target itself
// does not exist yet. The checks after the closing brace run once the ConversionTarget is gone, so
// the Destroy rows are finished by the destructor. Entries then shows whether the temporary file
// went away.
void tst_ConversionLogic::newTarget() {
  QFETCH(int, outcome);
  QFETCH(QByteArray, written);
  QFETCH(bool, targetExists);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string target = S(QFile::encodeName(dir.path())) + "/out.mp4";
  {
    ConversionTarget t(target);
    QVERIFY(!t.replacing());
    const QFileInfo temp(QFile::decodeName(B(t.writePath())));
    QVERIFY(t.writePath() != target);
    QVERIFY(temp.isFile());
    // The temporary file must be in the target's own folder, not in some other temporary location.
    QCOMPARE(temp.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(temp.suffix(), QStringLiteral("mp4"));  // the client picks the format by it
    QVERIFY(!QFileInfo::exists(QFile::decodeName(B(target))));

    WriteBytes(t.writePath(), written);
    Finish(t, outcome);
  }
  if (targetExists) {
    QCOMPARE(Entries(dir.path()), QStringList{"out.mp4"});
    QCOMPARE(ReadBytes(target), written);
  } else {
    QCOMPARE(Entries(dir.path()), QStringList());
  }
}

void tst_ConversionLogic::replacingTarget_data() {
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QByteArray>("expected");

  QTest::newRow("success replaces the old file")
      << int(Commit) << QByteArray("NEW") << QByteArray("NEW");
  QTest::newRow("failure keeps the old file intact")
      << int(Abandon) << QByteArray("PART") << QByteArray("OLD");
  QTest::newRow("going out of scope keeps the old file")
      << int(Destroy) << QByteArray("PART") << QByteArray("OLD");
  QTest::newRow("cancel before anything was written")
      << int(Abandon) << QByteArray() << QByteArray("OLD");
}

// The target is filled with "OLD" before construction, so replacing() is true. Every way out
// except a successful commit must leave that content unchanged.
void tst_ConversionLogic::replacingTarget() {
  QFETCH(int, outcome);
  QFETCH(QByteArray, written);
  QFETCH(QByteArray, expected);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string target = S(QFile::encodeName(dir.path())) + "/out.mkv";
  WriteBytes(target, "OLD");
  {
    ConversionTarget t(target);
    QVERIFY(t.replacing());
    QVERIFY(t.writePath() != target);
    QCOMPARE(QFileInfo(QFile::decodeName(B(t.writePath()))).suffix(), QStringLiteral("mkv"));
    QCOMPARE(ReadBytes(target), QByteArray("OLD"));  // untouched while the client runs

    WriteBytes(t.writePath(), written);
    Finish(t, outcome);
  }
  QCOMPARE(Entries(dir.path()), QStringList{"out.mkv"});
  QCOMPARE(ReadBytes(target), expected);
}

// A non-empty folder at the target path makes the move fail. commit() returns false, leaves the
// folder and its file alone, and keeps the finished output at writePath(). The folder therefore
// holds exactly two entries: the new folder and the kept output.
void tst_ConversionLogic::commitThatCannotMoveLeavesTarget() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string target = S(QFile::encodeName(dir.path())) + "/out.mp4";
  ConversionTarget t(target);
  WriteBytes(t.writePath(), "NEW");
  // A non-empty folder appeared at the target: nothing can be renamed onto it.
  QVERIFY(QDir(dir.path()).mkdir("out.mp4"));
  WriteBytes(target + "/keep", "theirs");

  const std::string part = t.writePath();
  std::string error;
  QVERIFY(!t.commit(error));
  QCOMPARE(ReadBytes(target + "/keep"), QByteArray("theirs"));
  // The finished output is kept where it was made, and the message says so.
  QVERIFY2(QByteArray::fromStdString(error).endsWith("; the whole output was kept at " +
                                                     QByteArray::fromStdString(part)),
           error.c_str());
  QCOMPARE(ReadBytes(part), QByteArray("NEW"));
  QCOMPARE(Entries(dir.path()).size(), 2);
}

// The target did not exist at construction, so abandon() would put the partial output there.
// Because a file appeared meanwhile, that file must survive, and the partial output must still be
// removed, leaving only out.mp4.
void tst_ConversionLogic::partialOutputNeverOverwritesAFileThatAppeared() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string target = S(QFile::encodeName(dir.path())) + "/out.mp4";
  ConversionTarget t(target);
  QVERIFY(!t.replacing());
  WriteBytes(t.writePath(), "PART");
  WriteBytes(target, "THEIRS");  // another program made the file during the run

  t.abandon();
  QCOMPARE(ReadBytes(target), QByteArray("THEIRS"));
  QCOMPARE(Entries(dir.path()), QStringList{"out.mp4"});
}

// Each kind is a target that cannot take a temporary file and a rename: a device, a link to a
// device, a FIFO, a link loop, a folder under /proc, or a read-only folder. For all of these
// writePath() must be the target itself.
void tst_ConversionLogic::writtenDirectly_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("device /dev/null") << "device";
  QTest::newRow("symlink to a device") << "device-link";
  QTest::newRow("fifo") << "fifo";
  QTest::newRow("a loop of links") << "loop";
  QTest::newRow("folder that takes no file (/proc)") << "proc";
  QTest::newRow("new file in a read-only folder") << "read-only";
}

// lstat looks at a link itself rather than what it points to, so the before and after checks
// compare the link and not /dev/null. Commit and abandon each run on a fresh ConversionTarget, and
// both must leave the same inode and mode, or no entry at all where there was none.
void tst_ConversionLogic::writtenDirectly() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string base = S(QFile::encodeName(dir.path()));
  std::string target;
  struct stat before {};
  // NoNewFiles is held in an optional so that, once emplaced, it lasts to the end of the test and
  // the folder stays unwritable for both ConversionTarget runs.
  std::optional<NoNewFiles> noNewFiles;

  if (kind == "device") {
    target = "/dev/null";
  } else if (kind == "device-link") {
    target = base + "/out.mp4";
    QCOMPARE(symlink("/dev/null", target.c_str()), 0);
  } else if (kind == "loop") {
    target = base + "/out.mp4";
    QCOMPARE(symlink("hop.mp4", target.c_str()), 0);
    QCOMPARE(symlink("out.mp4", (base + "/hop.mp4").c_str()), 0);
  } else if (kind == "fifo") {
    target = base + "/out.mp4";
    QCOMPARE(mkfifo(target.c_str(), 0600), 0);
  } else if (kind == "proc") {
    if (!QFileInfo(QStringLiteral("/proc/self")).exists()) QSKIP("no /proc here");
    target = "/proc/velmora-conversion-test.mp4";
  } else {
    QVERIFY(QDir(dir.path()).mkdir("ro"));
    noNewFiles.emplace(dir.path() + QStringLiteral("/ro"));
    // When NoNewFiles cannot make the folder unwritable, the row is skipped with its reason rather
    // than failing.
    if (!noNewFiles->failure().isEmpty()) QSKIP(qPrintable(noNewFiles->failure()));
    target = base + "/ro/out.mp4";
  }
  const bool existed = lstat(target.c_str(), &before) == 0;

  {
    ConversionTarget t(target);
    QCOMPARE(B(t.writePath()), B(target));
    std::string error;
    QVERIFY2(t.commit(error), error.c_str());
  }
  {
    ConversionTarget t(target);
    QCOMPARE(B(t.writePath()), B(target));
    t.abandon();
  }
  // Neither way out may remove or replace what stood there.
  struct stat after {};
  QCOMPARE(lstat(target.c_str(), &after) == 0, existed);
  if (existed) {
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
  }
  // The device and /proc targets lie outside the test folder, so only the other kinds are checked
  // for leftover files. The check rejects any name containing ".part-" or starting with a dot.
  if (kind != "device" && kind != "proc") {
    // Only what the test made stands in the folder: no temporary file was left.
    const QStringList entries = Entries(dir.path());
    for (const QString& e : entries)
      QVERIFY2(!e.contains(QStringLiteral(".part-")) && !e.startsWith('.'), qPrintable(e));
  }
}

// A new file's mode is 0666 less the umask bits: 022 gives 0644, 077 gives 0600, and 027 gives
// 0640, even when a failed run leaves the partial output in place. A replaced file keeps its
// earlier mode whatever the umask, read-only 0444 included.
void tst_ConversionLogic::permissions_data() {
  QTest::addColumn<int>("mask");
  QTest::addColumn<int>("existingMode");  // -1: a new target
  QTest::addColumn<int>("outcome");
  QTest::addColumn<int>("expected");

  QTest::newRow("new file follows umask 022") << 022 << -1 << int(Commit) << 0644;
  QTest::newRow("new file follows umask 077") << 077 << -1 << int(Commit) << 0600;
  QTest::newRow("partial output follows the umask") << 027 << -1 << int(Abandon) << 0640;
  QTest::newRow("replaced file's mode, not the umask") << 077 << 0664 << int(Commit) << 0664;
  QTest::newRow("replaced read-only file stays read-only") << 022 << 0444 << int(Commit) << 0444;
}

// The chmod runs before the umask changes, so the mask cannot affect the existing file. UmaskScope
// is set before ConversionTarget so the temporary file is created under the row's mask, and it
// restores the old mask when the test returns.
void tst_ConversionLogic::permissions() {
  QFETCH(int, mask);
  QFETCH(int, existingMode);
  QFETCH(int, outcome);
  QFETCH(int, expected);

  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string target = S(QFile::encodeName(dir.path())) + "/out.mp4";
  if (existingMode >= 0) {
    WriteBytes(target, "OLD");
    QCOMPARE(chmod(target.c_str(), mode_t(existingMode)), 0);
  }
  const UmaskScope umaskScope{static_cast<mode_t>(mask)};
  ConversionTarget t(target);
  // The client opens the file for writing; root would not notice if it could not.
  QVERIFY2(ModeOf(t.writePath()) & S_IWUSR, qPrintable(QString::number(ModeOf(t.writePath()), 8)));
  WriteBytes(t.writePath(), "NEW");
  Finish(t, outcome);
  // Both modes are compared as octal strings, so a failure reads as, for example, 644 against 600.
  QCOMPARE(QString::number(ModeOf(target), 8), QString::number(expected, 8));
}

// Runs the tests under a QCoreApplication with no GUI, so they can run headless.
QTEST_GUILESS_MAIN(tst_ConversionLogic)
#include "tst_conversionlogic.moc"
