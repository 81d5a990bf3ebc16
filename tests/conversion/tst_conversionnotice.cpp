// What the desktop is told when a conversion ends.

#include <QtTest>

#include <optional>

#include "conversion/ConversionNotice.h"

using namespace velmora;

class tst_ConversionNotice : public QObject {
  Q_OBJECT

 private slots:
  void notice_data();
  void notice();
};

void tst_ConversionNotice::notice_data() {
  QTest::addColumn<bool>("active");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("summary");  // empty: nothing to tell
  QTest::addColumn<QString>("body");
  const int ok = int(ConversionOutcome::Succeeded);
  const int failed = int(ConversionOutcome::Failed);
  const int cancelled = int(ConversionOutcome::Cancelled);
  const QString ready = QStringLiteral("Velmora: the adjusted copy is ready");
  const QString broke = QStringLiteral("Velmora: the conversion failed");
  QTest::newRow("ready") << false << ok << "" << ready << "my clip.mkv";
  QTest::newRow("failed with a reason") << false << failed << "No space left on device" << broke
                                        << "my clip.mkv: No space left on device";
  QTest::newRow("failed without a reason") << false << failed << "" << broke << "my clip.mkv";
  QTest::newRow("cancelled: the user knows") << false << cancelled << ""
                                             << ""
                                             << "";
  QTest::newRow("window active: shown there") << true << ok << ""
                                              << ""
                                              << "";
  QTest::newRow("window active, failed") << true << failed << "x"
                                         << ""
                                         << "";
}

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

QTEST_APPLESS_MAIN(tst_ConversionNotice)

#include "tst_conversionnotice.moc"
