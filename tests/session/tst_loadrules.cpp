// The load's rules without a window: the probe's second try, and file names
// the toolkit could not decode.

#include <QtTest>

#include <unistd.h>

#include "base/DecodedName.h"
#include "client/ClientRunner.h"
#include "client/ProbeWithRetry.h"
#include "support/ClientFixture.h"

using namespace velmora;
using velmora::test::ClientFixture;

class tst_LoadRules : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void probeIsTriedTwiceUnlessTheClientWasSilent_data();
  void probeIsTriedTwiceUnlessTheClientWasSilent();
  void namesLostInDecoding_data();
  void namesLostInDecoding();
};

void tst_LoadRules::initTestCase() {
  // A silent client is ended after this long instead of a minute; read once,
  // before the first run.
  qputenv("VELMORA_CLIENT_TIME_LIMIT_MS", "300");
}

void tst_LoadRules::probeIsTriedTwiceUnlessTheClientWasSilent_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<int>("runs");
  QTest::addColumn<QString>("code");
  const QByteArray header =
      velmora::test::PrintCommand(velmora::test::ProbeOutput("/v/a.mp4", "00:01:23.45", 1280, 720));

  QTest::newRow("first try loads") << header << true << 1 << QString();
  // A success leaves the code as the first try set it; the load reads it
  // only after a failure.
  QTest::newRow("second try loads")
      << "--- run 1\nprint garbage\n--- run 2\n" + header << true << 2 << "No duration!";
  QTest::newRow("both fail: the second's code")
      << QByteArray("print garbage\n") << false << 2 << "No duration!";
  QTest::newRow("a silent client is not started again")
      << QByteArray("hang\n") << false << 1 << QString::fromLatin1(kNoAnswer);
}

void tst_LoadRules::probeIsTriedTwiceUnlessTheClientWasSilent() {
  QFETCH(QByteArray, script);
  QFETCH(bool, loaded);
  QFETCH(int, runs);
  QFETCH(QString, code);
  ClientFixture client;
  client.setScript(script);
  Tffinfo info;
  std::string output;
  ClientFailure failure;
  QCOMPARE(ProbeWithRetry("/v/a.mp4", failure, info, output), loaded);
  QCOMPARE(client.runs().size(), runs);
  QCOMPARE(QString::fromStdString(failure.text()), code);
  QCOMPARE(info.Duration, loaded ? std::string("00:01:23.45") : std::string());
}

void tst_LoadRules::namesLostInDecoding_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("create");
  QTest::addColumn<bool>("lost");
  QTest::newRow("plain name") << QByteArray("clip.mp4") << false << false;
  QTest::newRow("replacement character, no such file")
      << QByteArray("clip\xEF\xBF\xBD.mp4") << false << true;
  // A file may really be named so; it is taken as it is.
  QTest::newRow("replacement character, file exists")
      << QByteArray("clip\xEF\xBF\xBD.mp4") << true << false;
}

void tst_LoadRules::namesLostInDecoding() {
  QFETCH(QByteArray, name);
  QFETCH(bool, create);
  QFETCH(bool, lost);
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/" + name.toStdString();
  if (create) {
    QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QCOMPARE(LostInDecoding(path), lost);
}

QTEST_GUILESS_MAIN(tst_LoadRules)
#include "tst_loadrules.moc"
