// The filter text built from the clearness sliders, the preview's frame size
// and the preview's client words.

#include <QtTest>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "base/NotANumber.h"
#include "base/TextUtil.h"
#include "clearness/FilterChain.h"
#include "clearness/PreviewArguments.h"
#include "clearness/SliderText.h"
#include "clearness/ToneMap.h"
#include "client/ArgumentList.h"
#include "support/CommaLocale.h"

using namespace velmora;
using velmora::test::CommaLocale;

namespace {

// One slider of the group: where its value goes in the text and how its
// position becomes hundredths.
struct Slider {
  // A pointer to member, so one table can read and set any of the seven positions of a
  // ClearnessOptions.
  const char* name;
  int ClearnessOptions::*position;
  // The inclusive range that everyPositionOfEverySlider walks.
  int minimum;
  int maximum;
  // Subtracted from the position to give hundredths: contrast at 205 gives 205 - 200 = 5, written
  // "0.05".
  int offset;
};

// The order is that of the keys in the filter text, and sliderExamples picks rows by index: 0 is
// contrast, through 6 for blue.
const Slider kSliders[] = {
    {"contrast", &ClearnessOptions::contrast, 0, 400, 200},
    {"brightness", &ClearnessOptions::brightness, 0, 200, 100},
    {"saturation", &ClearnessOptions::saturation, 0, 300, 0},
    {"gamma", &ClearnessOptions::gamma, 10, 1000, 0},
    {"gamma_r", &ClearnessOptions::red, 10, 1000, 0},
    {"gamma_g", &ClearnessOptions::green, 10, 1000, 0},
    {"gamma_b", &ClearnessOptions::blue, 10, 1000, 0},
};

// n hundredths written the client's way, from "d.dd" with the zeros dropped.
std::string ExpectedValue(int n) {
  // Sign and magnitude are written apart, so that -5 gives "-0.05" and not "0.-5".
  const int magnitude = n < 0 ? -n : n;
  char text[32];
  std::snprintf(text, sizeof text, "%s%d.%02d", n < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The whole text with each slider's value placed by hand.
std::string ExpectedChain(const ClearnessOptions& o) {
  // The expected text is built apart from the code under test: a leading space, "-vf eq=", the
  // keys joined by ":", then the sharpen suffix.
  std::string text = " -vf eq=";
  const char* separator = "";
  for (const Slider& s : kSliders) {
    text += separator;
    text += s.name;
    text += '=';
    text += ExpectedValue(o.*s.position - s.offset);
    separator = ":";
  }
  if (o.sharpen) text += ",unsharp=5:5:1:5:5:0";
  return text;
}

// With each offset above, "contrast=1" means a default contrast position of 300, and the others
// read 1 or 0 from positions of 100.
const std::string kStartChain =
    " -vf eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:gamma_b=1";

// Texts are compared as QByteArray so that QTest can print both sides when they differ.
QByteArray Bytes(const std::string& s) {
  return QByteArray::fromStdString(s);
}

}  // namespace

class tst_FilterChain : public QObject {
  Q_OBJECT

 private slots:
  void startValues();
  void sliderExamples_data();
  void sliderExamples();
  void everyPositionOfEverySlider();
  void commaLocaleStillWritesPoint();
  void hundredthsOfExtremeNumbers_data();
  void hundredthsOfExtremeNumbers();

  void frameHeight_data();
  void frameHeight();
  void frameHeightUnreadable_data();
  void frameHeightUnreadable();
  void frameHeightAbsurdSizes_data();
  void frameHeightAbsurdSizes();
  void previewWordsAndText_data();
  void previewWordsAndText();

  void sliderTexts_data();
  void sliderTexts();
};

void tst_FilterChain::startValues() {
  ClearnessOptions options;
  QCOMPARE(Bytes(BuildFilterChain(options)), Bytes(kStartChain));
  // FilterValue is the bare value, and BuildFilterChain is " -vf " followed by that same value.
  QCOMPARE(Bytes(" -vf " + FilterValue(options)), Bytes(kStartChain));

  // The suffix follows the last value directly, with no space.
  options.sharpen = true;
  QCOMPARE(Bytes(BuildFilterChain(options)), Bytes(kStartChain + ",unsharp=5:5:1:5:5:0"));
  QCOMPARE(Bytes(" -vf " + FilterValue(options)), Bytes(BuildFilterChain(options)));
}

void tst_FilterChain::sliderExamples_data() {
  QTest::addColumn<int>("slider");
  QTest::addColumn<int>("position");
  QTest::addColumn<QByteArray>("written");

  QTest::newRow("contrast lowest") << 0 << 0 << QByteArray("contrast=-2");
  QTest::newRow("contrast highest") << 0 << 400 << QByteArray("contrast=2");
  QTest::newRow("contrast five hundredths") << 0 << 205 << QByteArray("contrast=0.05");
  QTest::newRow("contrast just below zero") << 0 << 199 << QByteArray("contrast=-0.01");
  QTest::newRow("brightness lowest") << 1 << 0 << QByteArray("brightness=-1");
  QTest::newRow("brightness highest") << 1 << 200 << QByteArray("brightness=1");
  QTest::newRow("saturation lowest") << 2 << 0 << QByteArray("saturation=0");
  QTest::newRow("saturation highest") << 2 << 300 << QByteArray("saturation=3");
  QTest::newRow("gamma lowest") << 3 << 10 << QByteArray("gamma=0.1");
  QTest::newRow("red highest") << 4 << 1000 << QByteArray("gamma_r=10");
  QTest::newRow("green two decimals") << 5 << 155 << QByteArray("gamma_g=1.55");
  QTest::newRow("blue trailing zero dropped") << 6 << 110 << QByteArray("gamma_b=1.1");
}

void tst_FilterChain::sliderExamples() {
  QFETCH(int, slider);
  QFETCH(int, position);
  QFETCH(QByteArray, written);

  ClearnessOptions options;
  const Slider& s = kSliders[slider];
  options.*s.position = position;

  // Only this slider's value differs from the start text.
  // ("gamma=" is found before "gamma_r=" and its kin, which differ after "gamma".)
  std::string expected = kStartChain;
  const size_t from = expected.find(std::string(s.name) + "=");
  // For the last key, gamma_b, find returns npos, and min clamps the end to the text's size.
  const size_t to = std::min(expected.find(':', from), expected.size());
  // Only the span from "name=" up to the next ':' is swapped for the row's expected piece.
  expected.replace(from, to - from, written.toStdString());
  QCOMPARE(Bytes(BuildFilterChain(options)), Bytes(expected));
}

void tst_FilterChain::everyPositionOfEverySlider() {
  // One slider moves through its range while the others rest at their start
  // values, with and without sharpening: a value in the wrong place, a wrong
  // offset or a badly written fraction all show.
  for (const bool sharpen : {false, true}) {
    for (const Slider& s : kSliders) {
      // 401 + 201 + 301 + 4 × 991 = 4867 positions, each taken with and without sharpening: 9734
      // texts in all.
      for (int position = s.minimum; position <= s.maximum; ++position) {
        ClearnessOptions options;
        options.sharpen = sharpen;
        options.*s.position = position;
        const std::string actual = BuildFilterChain(options);
        const std::string expected = ExpectedChain(options);
        if (actual != expected) {
          // QFAIL stops at the first mismatch and names the slider and position, instead of
          // logging thousands of comparisons.
          QFAIL(qPrintable(QString("%1 at %2: got '%3', expected '%4'")
                               .arg(s.name)
                               .arg(position)
                               .arg(QString::fromStdString(actual))
                               .arg(QString::fromStdString(expected))));
        }
      }
    }
  }

  // All seven away from their start values at once.
  ClearnessOptions all{7, 193, 299, 1000, 10, 505, 999, true};
  // Fields in the order contrast, brightness, saturation, gamma, red, green, blue, sharpen. So 7 -
  // 200 gives -1.93, and 10 for red gives 0.1.
  QCOMPARE(Bytes(BuildFilterChain(all)),
           Bytes(" -vf eq=contrast=-1.93:brightness=0.93:saturation=2.99:gamma=10:gamma_r=0.1:"
                 "gamma_g=5.05:gamma_b=9.99,unsharp=5:5:1:5:5:0"));
}

void tst_FilterChain::commaLocaleStillWritesPoint() {
  // The comma locale is checked in C, Qt and C++ streams before the filter text is read. The
  // point-only result then shows that the text does not follow any of them.
  CommaLocale comma;
  QVERIFY2(comma.cSwitched(), "no de_DE.UTF-8 locale: scripts/setup-deps.sh generates it");
  QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
  QCOMPARE(QLocale().decimalPoint(), QString(","));
  std::ostringstream cpp;
  cpp << 0.05;
  QCOMPARE(cpp.str(), std::string("0,05"));

  ClearnessOptions options;
  options.contrast = 205;
  options.gamma = 155;
  const std::string text = BuildFilterChain(options);
  QVERIFY2(text.find("contrast=0.05:") != std::string::npos, text.c_str());
  QVERIFY2(text.find("gamma=1.55:") != std::string::npos, text.c_str());
  // The start text holds no comma, so any comma would be a decimal written with the locale's
  // separator.
  QVERIFY2(text.find(',') == std::string::npos, text.c_str());
}

void tst_FilterChain::hundredthsOfExtremeNumbers_data() {
  QTest::addColumn<qlonglong>("n");
  QTest::addColumn<QByteArray>("expected");

  // Negative values keep their two fraction digits after the sign, as ExpectedValue writes them.
  QTest::newRow("negative below one") << -5LL << QByteArray("-0.05");
  QTest::newRow("negative whole") << -100LL << QByteArray("-1");
  QTest::newRow("negative with both digits") << -101LL << QByteArray("-1.01");
  // LLONG_MAX is 9223372036854775807, which is 92233720368547758 whole units and 07 hundredths.
  QTest::newRow("largest") << LLONG_MAX << QByteArray("92233720368547758.07");
  // -LLONG_MIN does not fit in a long long, so this row needs the magnitude to be reached without
  // negating n.
  QTest::newRow("smallest has no positive twin")
      << LLONG_MIN << QByteArray("-92233720368547758.08");
}

void tst_FilterChain::hundredthsOfExtremeNumbers() {
  QFETCH(qlonglong, n);
  QFETCH(QByteArray, expected);
  QCOMPARE(Bytes(HundredthsText(n)), expected);
}

void tst_FilterChain::frameHeight_data() {
  QTest::addColumn<QByteArray>("width");
  QTest::addColumn<QByteArray>("height");
  QTest::addColumn<int>("viewWidth");
  QTest::addColumn<int>("expected");

  // The height is the view width times height over width, rounded: 644 × 1080 / 1920 = 362.25
  // gives 362.
  QTest::newRow("1920x1080: 362.25") << QByteArray("1920") << QByteArray("1080") << 644 << 362;
  QTest::newRow("1280x720: 362.25") << QByteArray("1280") << QByteArray("720") << 644 << 362;
  QTest::newRow("640x480 exact") << QByteArray("640") << QByteArray("480") << 644 << 483;
  QTest::newRow("720x576: 515.2") << QByteArray("720") << QByteArray("576") << 644 << 515;
  QTest::newRow("portrait 480x640: 858.67") << QByteArray("480") << QByteArray("640") << 644 << 859;
  // 644 × 1 / 8 = 80.5 rounds to the even 80, and 644 × 3 / 8 = 241.5 rounds to the even 242.
  QTest::newRow("half goes down to even") << QByteArray("8") << QByteArray("1") << 644 << 80;
  QTest::newRow("half goes up to even") << QByteArray("8") << QByteArray("3") << 644 << 242;
  // 5 × 1 / 2 = 2.5 rounds to the even 2.
  QTest::newRow("half of an odd view width") << QByteArray("2") << QByteArray("1") << 5 << 2;
  QTest::newRow("texts with fraction and exponent")
      << QByteArray("1.92e3") << QByteArray("1080.0") << 644 << 362;
  QTest::newRow("spaces around texts") << QByteArray(" 1920 ") << QByteArray(" 1080") << 644 << 362;
  QTest::newRow("zero height") << QByteArray("1920") << QByteArray("0") << 644 << 0;
  // 1 × 2147483647 / 1 is exactly INT_MAX, the edge of what may come back.
  QTest::newRow("largest that fits") << QByteArray("1") << QByteArray("2147483647") << 1 << INT_MAX;
}

void tst_FilterChain::frameHeight() {
  QFETCH(QByteArray, width);
  QFETCH(QByteArray, height);
  QFETCH(int, viewWidth);
  QFETCH(int, expected);
  QCOMPARE(PreviewFrameHeight(width.toStdString(), height.toStdString(), viewWidth), expected);
}

void tst_FilterChain::frameHeightUnreadable_data() {
  QTest::addColumn<QByteArray>("width");
  QTest::addColumn<QByteArray>("height");
  QTest::addColumn<QByteArray>("named");

  // The thrown NotANumber carries the text that failed to read, and the last column is that text.
  QTest::newRow("unreadable height")
      << QByteArray("1920") << QByteArray("1080p") << QByteArray("1080p");
  QTest::newRow("unreadable width")
      << QByteArray("1920px") << QByteArray("1080") << QByteArray("1920px");
  // Both sides are unreadable, yet the height is named, so it is read before the width.
  QTest::newRow("both unreadable: height is read first")
      << QByteArray("wide") << QByteArray("tall") << QByteArray("tall");
  QTest::newRow("no frame size: both empty") << QByteArray("") << QByteArray("") << QByteArray("");
  QTest::newRow("empty width") << QByteArray("") << QByteArray("1080") << QByteArray("");
  QTest::newRow("empty height") << QByteArray("1920") << QByteArray("") << QByteArray("");
  // A width of zero, in any spelling, is refused like a text that does not read. The quotient
  // would have no finite value.
  QTest::newRow("width zero") << QByteArray("0") << QByteArray("1080") << QByteArray("0");
  QTest::newRow("width zero with fraction")
      << QByteArray("0.0") << QByteArray("1080") << QByteArray("0.0");
  QTest::newRow("width negative zero")
      << QByteArray("-0") << QByteArray("1080") << QByteArray("-0");
  // "1080,5" does not read: only a point counts as a decimal point here.
  QTest::newRow("comma is no decimal point")
      << QByteArray("1920") << QByteArray("1080,5") << QByteArray("1080,5");
}

void tst_FilterChain::frameHeightUnreadable() {
  QFETCH(QByteArray, width);
  QFETCH(QByteArray, height);
  QFETCH(QByteArray, named);
  try {
    // The call must throw, so any height it returns is itself the failure.
    const int h = PreviewFrameHeight(width.toStdString(), height.toStdString(), 644);
    QFAIL(qPrintable(QString("gave %1").arg(h)));
  } catch (const NotANumber& e) {
    QCOMPARE(Bytes(e.text()), named);
  }
}

void tst_FilterChain::frameHeightAbsurdSizes_data() {
  QTest::addColumn<QByteArray>("width");
  QTest::addColumn<QByteArray>("height");

  // 644 × 3335000 = 2147740000, just over INT_MAX (2147483647).
  QTest::newRow("just past the largest int") << QByteArray("1") << QByteArray("3335000");
  QTest::newRow("huge height") << QByteArray("1") << QByteArray("1e300");
  QTest::newRow("quotient overflows to infinity") << QByteArray("1e-300") << QByteArray("1e300");
  // 1e400 is beyond the range of a double, so it already fails when the text is read.
  QTest::newRow("height too large to read") << QByteArray("1920") << QByteArray("1e400");
  QTest::newRow("negative width") << QByteArray("-1920") << QByteArray("1080");
  QTest::newRow("negative height") << QByteArray("1920") << QByteArray("-1080");
}

void tst_FilterChain::frameHeightAbsurdSizes() {
  // No size the probe could report may overflow the conversion to int;
  // what does not fit is an error like a text that does not read.
  QFETCH(QByteArray, width);
  QFETCH(QByteArray, height);
  QVERIFY_THROWS_EXCEPTION(NotANumber,
                           PreviewFrameHeight(width.toStdString(), height.toStdString(), 644));
}

void tst_FilterChain::previewWordsAndText_data() {
  QTest::addColumn<QByteArray>("position");
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("sharpen");
  QTest::addColumn<QByteArray>("toneMap");  // an HDR video's; empty for SDR
  QTest::addColumn<int>("videoStream");     // the stream named; -1: none

  QTest::newRow("start options") << QByteArray("00:00:41.72") << QByteArray("/videos/clip.mp4")
                                 << false << QByteArray() << -1;
  QTest::newRow("sharpening and a file name with spaces")
      << QByteArray("00:00:00.00") << QByteArray("/videos/my holiday.mkv") << true << QByteArray()
      << -1;
  QTest::newRow("file name that looks like an option and holds a quote")
      << QByteArray("100:00:00.00") << QByteArray("-y \"x.mp4") << false << QByteArray() << -1;
  QTest::newRow("HDR: the tone map comes first in the same word")
      << QByteArray("00:00:41.72") << QByteArray("/videos/phone.mov") << true
      << QByteArray::fromStdString(ToneMapFilter({HdrTransfer::Pq, false})) << -1;
  QTest::newRow("the second of two pictures, named")
      << QByteArray("00:00:41.72") << QByteArray("/videos/two.mp4") << false << QByteArray() << 1;
  QTest::newRow("an HDR picture beside a cover, named")
      << QByteArray("00:00:41.72") << QByteArray("/videos/phone.mov") << false
      << QByteArray::fromStdString(ToneMapFilter({HdrTransfer::Hlg, false})) << 0;
}

void tst_FilterChain::previewWordsAndText() {
  QFETCH(QByteArray, position);
  QFETCH(QByteArray, file);
  QFETCH(bool, sharpen);
  QFETCH(QByteArray, toneMap);
  QFETCH(int, videoStream);

  ClearnessOptions options;
  options.sharpen = sharpen;
  options.contrast = 205;
  const std::string preview = "/home/u/.cache/velmora/preview.bmp";
  // With a stream named, the long form also passes the tone map, which may be empty. Without one,
  // an empty tone map picks the short form.
  const ArgumentList args =
      videoStream >= 0 ? BuildPreviewArguments(position.toStdString(), file.toStdString(), 644, 362,
                                               options, preview, toneMap.toStdString(), videoStream)
      : toneMap.isEmpty() ? BuildPreviewArguments(position.toStdString(), file.toStdString(), 644,
                                                  362, options, preview)
                          : BuildPreviewArguments(position.toStdString(), file.toStdString(), 644,
                                                  362, options, preview, toneMap.toStdString());
  const std::vector<std::string> map =
      videoStream >= 0 ? std::vector<std::string>{"-map", "0:" + std::to_string(videoStream)}
                       : std::vector<std::string>{};
  // A tone map goes ahead of the eq value in the same "-vf" word, joined by a comma.
  const std::string filter =
      toneMap.isEmpty() ? FilterValue(options) : toneMap.toStdString() + "," + FilterValue(options);

  // Each file name is one word, byte for byte.
  std::vector<std::string> expectedWords = {"-ss", position.toStdString(), "-i", file.toStdString(),
                                            "-y"};
  // "-map 0:N" comes right after "-y", before the frame count.
  expectedWords.insert(expectedWords.end(), map.begin(), map.end());
  expectedWords.insert(expectedWords.end(),
                       {"-vframes", "1", "-s", "644x362", "-vf", filter, preview});
  // Words holds each argument unquoted, so a name with spaces or a quote must come back as one
  // unchanged word.
  QCOMPARE(Words(args), expectedWords);

  // The one-line form, piece by piece: position before the input, the size,
  // the filter text right after it, the quoted preview path last.
  const std::string expectedText =
      " -ss " + position.toStdString() + " -i \"" + file.toStdString() + "\" -y" +
      (videoStream >= 0 ? " -map 0:" + std::to_string(videoStream) : "") +
      " -vframes 1 -s 644x362" +
      (toneMap.isEmpty() ? BuildFilterChain(options) : " -vf " + filter) + " \"" + preview + "\"";
  // Without a tone map, BuildFilterChain supplies " -vf " and the value itself, which is why the
  // one-line form is rebuilt from it.
  QCOMPARE(Bytes(ArgumentText(args)), Bytes(expectedText));
}

void tst_FilterChain::sliderTexts_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  using O = ClearnessOption;
  // Both helpers turn the code's texts into QString, so the data table holds what the slider
  // labels show.
  auto option = [](O o, int position) {
    return QString::fromStdString(OptionSliderText(o, position));
  };
  auto pos = [](int hundredths, const char* duration) {
    return QString::fromStdString(PositionSliderText(hundredths, duration));
  };
  QTest::newRow("contrast above its start") << option(O::Contrast, 325) << "Contrast 1.25";
  QTest::newRow("contrast below zero") << option(O::Contrast, 0) << "Contrast -2";
  QTest::newRow("brightness start") << option(O::Brightness, 100) << "Brightness 0";
  QTest::newRow("brightness step") << option(O::Brightness, 103) << "Brightness 0.03";
  QTest::newRow("brightness negative") << option(O::Brightness, 95) << "Brightness -0.05";
  QTest::newRow("saturation") << option(O::Saturation, 300) << "Saturation 3";
  QTest::newRow("gamma") << option(O::Gamma, 90) << "Gamma 0.9";
  QTest::newRow("red") << option(O::Red, 10) << "Red 0.1";
  QTest::newRow("green") << option(O::Green, 1000) << "Green 10";
  QTest::newRow("blue") << option(O::Blue, 155) << "Blue 1.55";
  // 4172 hundredths of a second is 41.72 s, written 00:00:41.72.
  QTest::newRow("position over duration")
      << pos(4172, "00:01:23.45") << "00:00:41.72 / 00:01:23.45";
  QTest::newRow("duration as the client wrote it, rounded")
      << pos(0, "00:00:10.004") << "00:00:00.00 / 00:00:10.00";
  // 36000000 hundredths is 360000 s, that is 100 hours, written with three hour digits.
  QTest::newRow("hours beyond two digits")
      << pos(36000000, "100:00:00.00") << "100:00:00.00 / 100:00:00.00";
  // A duration of "N/A" leaves only the position, with no " / " part.
  QTest::newRow("no duration") << pos(150, "N/A") << "00:00:01.50";
}

void tst_FilterChain::sliderTexts() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(tst_FilterChain)
#include "tst_filterchain.moc"
