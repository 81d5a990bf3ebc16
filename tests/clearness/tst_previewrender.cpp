// A preview render without a window: the words it gives the client, and what
// each way a client can end means for the picture (M6: an old frame is never
// shown as new).

#include <QtTest>

#include <stdexcept>

#include "clearness/PreviewRender.h"
#include "client/ConversionError.h"
#include "support/ClientFixture.h"
#include "support/FaultyProcessApi.h"

using namespace velmora;
using velmora::test::ClientFixture;
using velmora::test::FaultyProcessApi;

namespace {

PreviewRequest Request() {
  PreviewRequest r;
  r.fileName = "/videos/my clip.mp4";
  r.positionText = "00:00:41.72";
  r.viewWidth = 644;
  r.widthText = "1280";
  r.heightText = "720";
  return r;
}

QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class tst_PreviewRender : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void wordsEndWithThePreviewFile();
  void outcomePerClient_data();
  void outcomePerClient();
  void anOldFrameIsNeverShownAsNew();
  void failedStepsGiveTheirCode_data();
  void failedStepsGiveTheirCode();
  void unreadableFrameSizeStartsNoClient_data();
  void unreadableFrameSizeStartsNoClient();
  void anErrorWhileShowingPassesOutAndReleasesTheRun();

 private:
  // Renders with the fake client; `shown` gets the path of every frame shown.
  bool render(std::string& code, QStringList& shown, ProcessApi* api = nullptr);

  ClientFixture* m_client = nullptr;
  QTemporaryDir* m_dir = nullptr;
  PreviewFile* m_file = nullptr;
  QString m_frame;  // what the fake client copies as a rendered frame
};

void tst_PreviewRender::init() {
  m_client = new ClientFixture;
  m_dir = new QTemporaryDir;
  m_file = new PreviewFile(m_dir->path().toStdString());
  m_frame = m_dir->path() + "/frame.bmp";
  QFile frame(m_frame);
  QVERIFY(frame.open(QIODevice::WriteOnly));
  frame.write("BM a new frame");
}

void tst_PreviewRender::cleanup() {
  delete m_file;
  delete m_dir;
  delete m_client;
  QVERIFY(velmora::test::ChildProcesses().empty());
}

bool tst_PreviewRender::render(std::string& code, QStringList& shown, ProcessApi* api) {
  ClientRun client;
  client.api = api;
  const ShowFrame show = [&shown](const std::string& path) {
    shown << QString::fromStdString(path);
  };
  return RenderPreviewFrame(Request(), *m_file, show, client, code);
}

void tst_PreviewRender::wordsEndWithThePreviewFile() {
  m_client->setScript("copy " + m_frame.toUtf8() + "\n");
  std::string code;
  QStringList shown;
  QVERIFY(render(code, shown));
  const QByteArray preview = QByteArray::fromStdString(m_file->path());
  QCOMPARE(m_client->lastRun(),
           (QList<QByteArray>{"-ss", "00:00:41.72", "-i", "/videos/my clip.mp4", "-y", "-vframes",
                              "1", "-s", "644x362", "-vf",
                              "eq=contrast=1:brightness=0:saturation=1:gamma=1:gamma_r=1:gamma_g=1:"
                              "gamma_b=1",
                              preview}));
  QCOMPARE(shown, QStringList{QString::fromUtf8(preview)});
  QCOMPARE(ReadAll(m_file->path()), QByteArray("BM a new frame"));
}

void tst_PreviewRender::outcomePerClient_data() {
  QTest::addColumn<QByteArray>("script");  // "FRAME" stands for the frame's path
  QTest::addColumn<bool>("success");
  QTest::addColumn<QString>("code");

  QTest::newRow("frame written, status 0") << QByteArray("copy FRAME\n") << true << QString();
  // The picture is what counts: a client that wrote a frame and then
  // complained still gave the frame asked for.
  QTest::newRow("frame written, status 1")
      << QByteArray("copy FRAME\nprint late warning\\n\nexit 1\n") << true << QString();
  QTest::newRow("no frame: the client's last line")
      << QByteArray("print frame=0\\nOutput file is empty, nothing was encoded\\n\n") << false
      << "Output file is empty, nothing was encoded";
  QTest::newRow("no frame, silent, status 1")
      << QByteArray("exit 1\n") << false << "The client ended with status 1";
  QTest::newRow("no frame, crashed") << QByteArray("signal 11\n") << false
                                     << "The client was ended by signal 11 (Segmentation fault)";
  QTest::newRow("no frame, crashed after printing")
      << QByteArray("print Stream mapping:\\n\nsignal 6\n") << false
      << "The client was ended by signal 6 (Aborted): Stream mapping:";
  QTest::newRow("no frame, silent, status 0") << QByteArray("exit 0\n") << false << QString();
}

void tst_PreviewRender::outcomePerClient() {
  QFETCH(QByteArray, script);
  QFETCH(bool, success);
  QFETCH(QString, code);
  m_client->setScript(script.replace("FRAME", m_frame.toUtf8()));
  std::string failure;
  QStringList shown;
  QCOMPARE(render(failure, shown), success);
  QCOMPARE(QString::fromStdString(failure), code);
  QCOMPARE(shown.size(), success ? 1 : 0);
}

void tst_PreviewRender::anOldFrameIsNeverShownAsNew() {
  m_client->setScript("--- run 1\ncopy " + m_frame.toUtf8() +
                      "\n--- run 2\nprint Invalid argument\\n\nexit 0\n");
  std::string code;
  QStringList shown;
  QVERIFY(render(code, shown));
  QVERIFY(!render(code, shown));
  QCOMPARE(code, std::string("Invalid argument"));
  QCOMPARE(shown.size(), 1);
}

void tst_PreviewRender::failedStepsGiveTheirCode_data() {
  QTest::addColumn<int>("step");
  QTest::addColumn<QString>("code");
  using S = FaultyProcessApi::Step;
  QTest::newRow("pipe") << int(S::Pipe) << "021";
  QTest::newRow("start") << int(S::Start) << "022";
  QTest::newRow("peek") << int(S::Peek) << "023";
  QTest::newRow("read") << int(S::Read) << "024";
}

void tst_PreviewRender::failedStepsGiveTheirCode() {
  QFETCH(int, step);
  QFETCH(QString, code);
  m_client->setScript("print something\\n\ncopy " + m_frame.toUtf8() + "\n");
  FaultyProcessApi api(static_cast<FaultyProcessApi::Step>(step));
  std::string failure;
  QStringList shown;
  QVERIFY(!render(failure, shown, &api));
  QCOMPARE(QString::fromStdString(failure), code);
  QVERIFY(shown.isEmpty());
}

void tst_PreviewRender::unreadableFrameSizeStartsNoClient_data() {
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("height");
  QTest::newRow("no frame size") << QString() << QString();
  QTest::newRow("width 0") << "0"
                           << "720";
  QTest::newRow("height not a number") << "1280"
                                       << "7x0";
}

void tst_PreviewRender::unreadableFrameSizeStartsNoClient() {
  QFETCH(QString, width);
  QFETCH(QString, height);
  PreviewRequest request = Request();
  request.widthText = width.toStdString();
  request.heightText = height.toStdString();
  std::string code;
  QVERIFY_THROWS_EXCEPTION(ConversionError,
                           RenderPreviewFrame(request, *m_file, {}, ClientRun{}, code));
  QVERIFY(m_client->runs().isEmpty());
}

void tst_PreviewRender::anErrorWhileShowingPassesOutAndReleasesTheRun() {
  m_client->setScript("copy " + m_frame.toUtf8() + "\nprint more\\n\nsleep 100\n");
  m_file->path();  // held for the program's life, not the run's
  const int fdsBefore = velmora::test::OpenDescriptorCount();
  const ShowFrame show = [](const std::string&) { throw std::runtime_error("unreadable picture"); };
  std::string code;
  QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                           RenderPreviewFrame(Request(), *m_file, show, ClientRun{}, code));
  QVERIFY(velmora::test::ChildProcesses().empty());
  QCOMPARE(velmora::test::OpenDescriptorCount(), fdsBefore);
}

QTEST_GUILESS_MAIN(tst_PreviewRender)
#include "tst_previewrender.moc"
