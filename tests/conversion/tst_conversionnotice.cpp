// What the desktop is told when a conversion ends.

#include <QtTest>

#include <optional>

#include "conversion/ConversionNotice.h"

using namespace velmora;

// Table-driven checks of ConversionNotice, which decides whether a finished conversion gives a
// desktop notice and with what summary and body, and of NoticeBodyFor, which prepares that body
// for a notification server.
class tst_ConversionNotice : public QObject {
  Q_OBJECT

 private slots:
  void notice_data();
  void notice();
  void bodyForTheServer_data();
  void bodyForTheServer();
};

// Each row gives whether the window is active, the outcome as an int, and the failure text; an
// empty summary means no notice is expected, and the body column is then not checked.
void tst_ConversionNotice::notice_data() {
  QTest::addColumn<bool>("active");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("summary");  // empty: nothing to tell
  QTest::addColumn<QString>("body");
  // Outcomes are kept in int columns and cast back in notice(), so the enum needs no metatype
  // declaration in this file.
  const int ok = int(ConversionOutcome::Succeeded);
  const int failed = int(ConversionOutcome::Failed);
  const int cancelled = int(ConversionOutcome::Cancelled);
  const QString ready = QStringLiteral("Velmora: the adjusted copy is ready");
  const QString broke = QStringLiteral("Velmora: the conversion failed");
  QTest::newRow("ready") << false << ok << "" << ready << "my clip.mkv";
  // The body is the output's file name without its folder, and the failure text follows after ": "
  // only when that text is not empty.
  QTest::newRow("failed with a reason") << false << failed << "No space left on device" << broke
                                        << "my clip.mkv: No space left on device";
  QTest::newRow("failed without a reason") << false << failed << "" << broke << "my clip.mkv";
  // A cancel gives no notice even while the window is inactive.
  QTest::newRow("cancelled: the user knows") << false << cancelled << ""
                                             << ""
                                             << "";
  // While the window is active no notice is made for any outcome, not even a failure with text.
  QTest::newRow("window active: shown there") << true << ok << ""
                                              << ""
                                              << "";
  QTest::newRow("window active, failed") << true << failed << "x"
                                         << ""
                                         << "";
}

// Whether a notice exists is checked first, and its text only when there is one.
void tst_ConversionNotice::notice() {
  QFETCH(bool, active);
  QFETCH(int, outcome);
  QFETCH(QString, failure);
  QFETCH(QString, summary);
  QFETCH(QString, body);
  const std::optional<Notice> n = ConversionNotice(
      active, ConversionOutcome(outcome), "/home/ann/out/my clip.mkv", failure.toStdString());
  QCOMPARE(n.has_value(), !summary.isEmpty());
  if (!n) return;
  QCOMPARE(QString::fromStdString(n->summary), summary);
  QCOMPARE(QString::fromStdString(n->body), body);
}

// The rows show that &, < and > become entities, that an entity already written is escaped again,
// and that quotes, apostrophes and accented letters pass unchanged.
void tst_ConversionNotice::bodyForTheServer_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("forMarkup");
  QTest::newRow("tags and an ampersand") << "Tom & Jerry <b>bold.mp4"
                                         << "Tom &amp; Jerry &lt;b&gt;bold.mp4";
  QTest::newRow("an entity stays as written") << "a &amp; b.mp4"
                                              << "a &amp;amp; b.mp4";
  QTest::newRow("a comment's start") << "x<!--.mp4: No space"
                                     << "x&lt;!--.mp4: No space";
  QTest::newRow("quotes and other letters") << "\"O'Neil\" \u00e9t\u00e9.mkv"
                                            << "\"O'Neil\" \u00e9t\u00e9.mkv";
  QTest::newRow("nothing to escape") << "my clip.mkv"
                                     << "my clip.mkv";
}

// Each row is checked both ways: escaped when the second argument is true, and unchanged when it
// is false.
void tst_ConversionNotice::bodyForTheServer() {
  QFETCH(QString, body);
  QFETCH(QString, forMarkup);
  QCOMPARE(QString::fromStdString(NoticeBodyFor(body.toStdString(), true)), forMarkup);
  // A server that shows plain text gets the body as it is.
  QCOMPARE(QString::fromStdString(NoticeBodyFor(body.toStdString(), false)), body);
}

QTEST_APPLESS_MAIN(tst_ConversionNotice)

#include "tst_conversionnotice.moc"
