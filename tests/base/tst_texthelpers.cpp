// The text helpers every floor shares: the load's type test, a path's
// extension and folder, case changes and trimming that keep a name's bytes,
// and the last line of a client's output.

#include <QtTest>

#include <string>
#include <string_view>

#include "base/LastLine.h"
#include "base/TextUtil.h"
#include "base/VideoTypes.h"

using namespace velmora;

namespace {

// Checks the shared text helpers against table rows: the video-type test on a path's extension,
// splitting a path into extension and folder, ASCII-only case changes, trimming of control bytes,
// and LastLine. LastLine is fed output chunk by chunk and must give the last non-blank line,
// trimmed. B and S convert between QByteArray and std::string, so each helper is called with
// std::string and its result is compared as a QByteArray, which QCOMPARE prints on failure. The
// last slot floods LastLine with text that has no line end to check that what it keeps stays
// bounded.
QByteArray B(const std::string& s) {
  return QByteArray::fromStdString(s);
}
std::string S(const QByteArray& b) {
  return b.toStdString();
}

}  // namespace

class tst_TextHelpers : public QObject {
  Q_OBJECT

 private slots:
  void typeTest_data();
  void typeTest();
  void pathParts_data();
  void pathParts();
  void caseChange_data();
  void caseChange();
  void trimControl_data();
  void trimControl();
  void lastLine_data();
  void lastLine();
  void lastLineOfEndlessOutputStaysSmall();
};

void tst_TextHelpers::typeTest_data() {
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<bool>("passes");

  QTest::newRow("listed type") << QByteArray("/v/clip.mp4") << true;
  QTest::newRow("upper case") << QByteArray("/v/CLIP.MKV") << true;
  QTest::newRow("mixed case") << QByteArray("/v/clip.WebM") << true;
  QTest::newRow(".mts") << QByteArray("/v/clip.mts") << true;
  // The rows accept an extension that is the start of a listed one, as .mp is of .mp4, but reject
  // one that adds characters, as .mp3 does.
  QTest::newRow("prefix .mp of a listed type") << QByteArray("/v/clip.mp") << true;
  QTest::newRow("prefix .we of a listed type") << QByteArray("/v/clip.we") << true;
  QTest::newRow(".mp3 is not a piece of the list") << QByteArray("/v/clip.mp3") << false;
  QTest::newRow("unlisted type") << QByteArray("/v/clip.3gp") << false;
  QTest::newRow("no extension") << QByteArray("/v/clip") << false;
  // Only a dot in the last path component counts, so a folder named clips.avi gives the file no
  // extension.
  QTest::newRow("dot only in a folder name") << QByteArray("/v/clips.avi/clip") << false;
  // The two bytes of UTF-8 é must not be case-folded into anything that matches the list.
  QTest::newRow("non-ASCII extension") << QByteArray("/v/clip.\xc3\xa9") << false;
}

void tst_TextHelpers::typeTest() {
  QFETCH(QByteArray, path);
  QFETCH(bool, passes);
  QCOMPARE(PassesTypeTest(S(path)), passes);
}

void tst_TextHelpers::pathParts_data() {
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<QByteArray>("extension");
  QTest::addColumn<QByteArray>("folder");

  // The folder keeps its trailing slash and the extension keeps its dot; the extension comes from
  // the last dot after the last slash.
  QTest::newRow("plain") << QByteArray("/v/clip.mp4") << QByteArray(".mp4") << QByteArray("/v/");
  QTest::newRow("last dot counts")
      << QByteArray("/v/clip.tar.mkv") << QByteArray(".mkv") << QByteArray("/v/");
  QTest::newRow("dot in a folder name only")
      << QByteArray("/v/season.2/clip") << QByteArray() << QByteArray("/v/season.2/");
  QTest::newRow("dot in folder and in name")
      << QByteArray("/v/season.2/clip.ts") << QByteArray(".ts") << QByteArray("/v/season.2/");
  // A trailing dot gives "." rather than nothing, so an empty extension always means there was no
  // dot in the file name.
  QTest::newRow("trailing dot") << QByteArray("/v/clip.") << QByteArray(".") << QByteArray("/v/");
  QTest::newRow("no folder") << QByteArray("clip.MP4") << QByteArray(".MP4") << QByteArray();
  QTest::newRow("file at the root") << QByteArray("/clip") << QByteArray() << QByteArray("/");
  QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
}

void tst_TextHelpers::pathParts() {
  QFETCH(QByteArray, path);
  QFETCH(QByteArray, extension);
  QFETCH(QByteArray, folder);
  QCOMPARE(B(PathExtension(S(path))), extension);
  QCOMPARE(B(PathFolder(S(path))), folder);
}

void tst_TextHelpers::caseChange_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("upper");
  QTest::addColumn<QByteArray>("lower");

  QTest::newRow("ASCII letters") << QByteArray("Clip.Mp4") << QByteArray("CLIP.MP4")
                                 << QByteArray("clip.mp4");
  // '@', '[', '`' and '{' are the bytes just outside 'A'..'Z' and 'a'..'z' (0x40, 0x5B, 0x60,
  // 0x7B), so a range check one byte too wide would change them.
  QTest::newRow("neighbours of the letter ranges")
      << QByteArray("@[`{09_;*") << QByteArray("@[`{09_;*") << QByteArray("@[`{09_;*");
  // Only ASCII letters change, and the UTF-8 bytes of é (C3 A9) and É (C3 89) stay exactly as they
  // are, so a file name keeps its bytes.
  QTest::newRow("UTF-8 bytes untouched")
      << QByteArray("caf\xc3\xa9 \xc3\x89") << QByteArray("CAF\xc3\xa9 \xc3\x89")
      << QByteArray("caf\xc3\xa9 \xc3\x89");
  // 0xE9 and 0xC9 are é and É in Latin-1; a locale-aware case change could alter them, and the
  // expectation is that it does not.
  QTest::newRow("Latin-1 bytes untouched")
      << QByteArray("\xe9t\xc9") << QByteArray("\xe9T\xc9") << QByteArray("\xe9t\xc9");
}

void tst_TextHelpers::caseChange() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, upper);
  QFETCH(QByteArray, lower);
  QCOMPARE(B(UpperAscii(S(text))), upper);
  QCOMPARE(B(LowerAscii(S(text))), lower);
}

void tst_TextHelpers::trimControl_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("expected");

  QTest::newRow("spaces, tabs, line ends") << QByteArray(" \t clip \r\n") << QByteArray("clip");
  // The size 9 is passed explicitly so the leading NUL stays in the array; without it the
  // constructor would stop at the first NUL and give an empty array.
  QTest::newRow("NUL and other control bytes")
      << QByteArray("\0\x01 clip\x1f ", 9) << QByteArray("clip");
  QTest::newRow("inner spaces stay") << QByteArray("  my clip  ") << QByteArray("my clip");
  // Only bytes up to and including space are trimmed: DEL (0x7F) and 0xA0 stay, even at the ends.
  QTest::newRow("DEL and bytes above 127 stay")
      << QByteArray("\x7f clip \xa0") << QByteArray("\x7f clip \xa0");
  QTest::newRow("nothing but control") << QByteArray("\x01\x02 ") << QByteArray();
}

void tst_TextHelpers::trimControl() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, expected);
  // The string_view gets an explicit size so embedded NUL bytes reach TrimControl instead of
  // ending the text.
  QCOMPARE(B(TrimControl(std::string_view(text.constData(), std::size_t(text.size())))), expected);
}

void tst_TextHelpers::lastLine_data() {
  QTest::addColumn<QByteArrayList>("chunks");
  QTest::addColumn<QByteArray>("expected");

  QTest::newRow("nothing printed") << QByteArrayList() << QByteArray();
  // Only the text after the last line end counts, so the earlier error lines are dropped and
  // "Conversion failed!" remains.
  QTest::newRow("ffmpeg's failure tail")
      << QByteArrayList{"Could not write header for output file #0 (incorrect codec parameters "
                        "?): Invalid argument\nError initializing output stream 0:0 -- \n",
                        "Conversion failed!\n"}
      << QByteArray("Conversion failed!");
  QTest::newRow("unfinished last line counts")
      << QByteArrayList{"first\n", "second"} << QByteArray("second");
  QTest::newRow("blank lines after the message")
      << QByteArrayList{"Error opening output\n\n  \n\r"} << QByteArray("Error opening output");
  // A CR ends a line just as LF does, so progress output that rewrites one line yields its latest
  // state.
  QTest::newRow("progress lines end at CR")
      << QByteArrayList{"frame=  1 time=00:00:00.04\r", "frame=  2 time=00:00:00.08\r"}
      << QByteArray("frame=  2 time=00:00:00.08");
  QTest::newRow("line split across chunks")
      << QByteArrayList{"Invalid argu", "ment\n"} << QByteArray("Invalid argument");
  // CR and LF arriving in separate chunks must not produce an empty line that hides "second".
  QTest::newRow("CR LF split between chunks")
      << QByteArrayList{"first\r", "\nsecond\r", "\n"} << QByteArray("second");
  // An unfinished piece made only of blanks does not replace the last real line.
  QTest::newRow("blank unfinished line falls back")
      << QByteArrayList{"message\n", "   \t"} << QByteArray("message");
  QTest::newRow("trimmed") << QByteArrayList{"  \tmessage  \r\n"} << QByteArray("message");
}

void tst_TextHelpers::lastLine() {
  QFETCH(QByteArrayList, chunks);
  QFETCH(QByteArray, expected);
  LastLine last;
  // One feed per chunk, the way output arrives in pieces.
  for (const QByteArray& chunk : chunks) last.feed(S(chunk));
  QCOMPARE(B(last.text()), expected);
}

void tst_TextHelpers::lastLineOfEndlessOutputStaysSmall() {
  LastLine last;
  const std::string chunk(512, 'x');
  for (int i = 0; i < 4096; ++i) last.feed(chunk);  // 2 MiB without a line end
  // The kept text may reach at most 64 KiB of the 2 MiB fed, and its actual size is printed if it
  // does not.
  QVERIFY2(last.text().size() <= 64 * 1024, qPrintable(QString::number(last.text().size())));
  // After the flood, the next line end must still start a fresh line, so the bytes dropped to stay
  // small never hide a later message.
  last.feed("\nConversion failed!\n");
  QCOMPARE(B(last.text()), QByteArray("Conversion failed!"));
}

QTEST_GUILESS_MAIN(tst_TextHelpers)
#include "tst_texthelpers.moc"
