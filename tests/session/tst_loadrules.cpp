// The load's rules without a window: the probe's second try, file names the
// toolkit could not decode, what the session's load answers for each kind of
// path (a FIFO, a folder or a device never reaches the client), and Esc
// cancelling a load under way.

#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/DecodedName.h"
#include "base/NotANumber.h"
#include "client/ClientRunner.h"
#include "client/ProbeWithRetry.h"
#include "session/Session.h"
#include "support/ClientFixture.h"

using namespace velmora;
using velmora::test::ClientFixture;

// Each private slot is a test function that QTest runs in the order declared here. A slot with a
// _data twin runs once per row added there and reads that row through QFETCH. initTestCase runs
// once, before all of them.
class tst_LoadRules : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void probeIsTriedTwiceUnlessTheClientWasSilent_data();
  void probeIsTriedTwiceUnlessTheClientWasSilent();
  void namesLostInDecoding_data();
  void namesLostInDecoding();
  void verdictForEachKindOfPath_data();
  void verdictForEachKindOfPath();
  void positionMaximumComesFromTheDuration();
  void escCancelsTheLoadUnderWayOnly();
};

namespace {

// A socket file at `path`, bound while the object lives.
class BoundSocket {
 public:
  // The socket is made in the initializer, so m_fd is -1 if socket() fails. The bind is then
  // skipped and bound() stays false. A path too long for sun_path returns before binding, and the
  // open descriptor is still closed by the destructor.
  explicit BoundSocket(const std::string& path) : m_fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test uses >= because the copy below includes the terminating NUL (size() + 1 bytes), so
    // it always fits within sun_path.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A successful bind creates the socket file at the path. The socket row needs only that file,
    // so the load meets a socket on disk.
    m_bound =
        m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing the descriptor ends the socket but does not unlink its file.
  ~BoundSocket() {
    if (m_fd >= 0) close(m_fd);
  }
  // Copying is deleted so that two objects never close the same descriptor.
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return m_bound; }

 private:
  int m_fd;
  bool m_bound = false;
};

}  // namespace

// The rows that script "hang" rely on this limit to end within a fraction of a second.
void tst_LoadRules::initTestCase() {
  // A silent client is ended after this long instead of a minute; read once,
  // before the first run.
  qputenv("VELMORA_CLIENT_TIME_LIMIT_MS", "300");
}

// script is what the fake client runs. loaded is what ProbeWithRetry must return. runs is how many
// times the client was started. code is the failure text expected afterwards, which is empty when
// the probe was read.
void tst_LoadRules::probeIsTriedTwiceUnlessTheClientWasSilent_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<int>("runs");
  QTest::addColumn<QString>("code");
  const QByteArray header =
      velmora::test::PrintCommand(velmora::test::ProbeOutput("/v/a.mp4", "00:01:23.45", 1280, 720));

  QTest::newRow("first try loads") << header << true << 1 << QString();
  // The first try's failure does not outlive a second try that loads.
  QTest::newRow("second try loads")
      << "--- run 1\nprint garbage\n--- run 2\n" + header << true << 2 << QString();
  // The script has no "--- run" sections and two starts are expected, so both tries print garbage.
  // The text left is the one from the second try.
  QTest::newRow("both fail: the second's code")
      << QByteArray("print garbage\n") << false << 2 << "No duration!";
  // The client stays silent until the 300 ms limit set in initTestCase. One start and the
  // kNoAnswer text show that silence is not retried.
  QTest::newRow("a silent client is not started again")
      << QByteArray("hang\n") << false << 1 << QString::fromLatin1(kNoAnswer);
}

// ProbeWithRetry fills failure, info and output through its reference arguments and returns
// whether the probe was read. info.Duration must stay empty on failure, so nothing from an unread
// probe is kept.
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

// name is the last part of the path as raw bytes. create says whether a file of that name is made
// first. lost is what LostInDecoding must answer.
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

// The path is kept as raw bytes for LostInDecoding. QFile takes a QString, so the same path goes
// through QFile::decodeName, the counterpart of the encoding QFile applies when it opens the file.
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
  // A replacement character counts as lost only while no file of that name exists.
  QCOMPARE(LostInDecoding(path), lost);
}

// kind picks what the test makes at the path. refusal is the expected refusal text, with PATH
// replaced by the actual path. runs counts client starts, and 0 means the path was turned away
// before the client.
void tst_LoadRules::verdictForEachKindOfPath_data() {
  QTest::addColumn<QByteArray>("kind");  // what the path names; see the test
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<int>("verdict");
  QTest::addColumn<QString>("refusal");  // "PATH" stands for the path
  QTest::addColumn<int>("runs");
  const QByteArray probe =
      velmora::test::PrintCommand(velmora::test::ProbeOutput("x", "00:01:23.45", 1280, 720));
  using K = LoadVerdict::Kind;
  // A regular file and a link to one each load with a single probe start.
  QTest::newRow("a video file") << QByteArray("file") << probe << int(K::Loaded) << "" << 1;
  QTest::newRow("a link to one") << QByteArray("link") << probe << int(K::Loaded) << "" << 1;
  // Garbage output fails both probe tries, so there are two starts. The refusal stays empty, and
  // the reason is in the failure text checked at the end of the test.
  QTest::newRow("a file the probe cannot read")
      << QByteArray("file") << QByteArray("print garbage\n\n") << int(K::Failed) << "" << 2;
  // A lost name is refused before any client start and without a refusal text.
  QTest::newRow("a name lost in decoding")
      << QByteArray("lost") << probe << int(K::NameLost) << "" << 0;
  // A missing path and a link whose target does not exist give the same refusal.
  QTest::newRow("nothing") << QByteArray("missing") << probe << int(K::NotAFile)
                           << "There is no file of that name: PATH" << 0;
  QTest::newRow("a dangling link") << QByteArray("dangling") << probe << int(K::NotAFile)
                                   << "There is no file of that name: PATH" << 0;
  QTest::newRow("a folder") << QByteArray("folder") << probe << int(K::NotAFile)
                            << "This is a folder, not a video file: PATH" << 0;
  // The client would wait for a writer, and the window with it.
  QTest::newRow("a FIFO") << QByteArray("fifo") << QByteArray("hang\n") << int(K::NotAFile)
                          << "This is a named pipe (FIFO), not a video file: PATH" << 0;
  // The script for this row is "hang", so a start would stall until the silence limit. Zero runs
  // shows the device is refused first, as is the FIFO above.
  QTest::newRow("a device") << QByteArray("device") << QByteArray("hang\n") << int(K::NotAFile)
                            << "This is a device, not a video file: PATH" << 0;
  QTest::newRow("a socket") << QByteArray("socket") << probe << int(K::NotAFile)
                            << "This is a socket, not a video file: PATH" << 0;
}

void tst_LoadRules::verdictForEachKindOfPath() {
  QFETCH(QByteArray, kind);
  QFETCH(QByteArray, script);
  QFETCH(int, verdict);
  QFETCH(QString, refusal);
  QFETCH(int, runs);
  QTemporaryDir dir;
  // The folder is encoded to bytes once, so every path handed to the POSIX calls and to
  // Session::load is a byte string.
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  std::string path = folder + "/clip.mp4";
  // The optional makes and binds a socket only for the socket row, and keeps it bound until the
  // test returns, past the load.
  std::optional<BoundSocket> socketFile;
  if (kind == "file" || kind == "link") {
    QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (kind == "link") {
      // symlink(target, linkpath): link.mp4 points at the file just made, and the load is then
      // given the link's path.
      QCOMPARE(symlink(path.c_str(), (folder + "/link.mp4").c_str()), 0);
      path = folder + "/link.mp4";
    }
  } else if (kind == "lost") {
    // No file is made, so the replacement character stands in a name that does not exist.
    path = folder + "/clip\xEF\xBF\xBD.mp4";
  } else if (kind == "dangling") {
    // clip.mp4 becomes a link to gone.mp4, which is never created.
    QCOMPARE(symlink((folder + "/gone.mp4").c_str(), path.c_str()), 0);
  } else if (kind == "folder") {
    QCOMPARE(mkdir(path.c_str(), 0700), 0);
  } else if (kind == "fifo") {
    QCOMPARE(mkfifo(path.c_str(), 0600), 0);
  } else if (kind == "device") {
    // The device row uses /dev/null, so its refusal text names that path.
    path = "/dev/null";
  } else if (kind == "socket") {
    socketFile.emplace(path);
    QVERIFY(socketFile->bound());
  }
  ClientFixture client;
  client.setScript(script);
  Session session;
  const LoadVerdict answer = session.load(path);
  QCOMPARE(int(answer.kind), verdict);
  // Rows with an empty refusal compare against an empty string, because the replace then changes
  // nothing.
  QCOMPARE(QString::fromStdString(answer.refusal),
           QString(refusal).replace(QStringLiteral("PATH"), QString::fromStdString(path)));
  QCOMPARE(client.runs().size(), runs);
  const bool loaded = answer.kind == LoadVerdict::Kind::Loaded;
  // Only a Loaded verdict records the file in the session. Every refusal and failure leaves
  // FileName empty, and typeAccepted follows the same split.
  QCOMPARE(session.media().FileName, loaded ? path : std::string());
  QCOMPARE(answer.typeAccepted, loaded);
  // Only the unreadable-file row reaches here. Its reason is the text the second probe left.
  if (answer.kind == LoadVerdict::Kind::Failed)
    QCOMPARE(QString::fromStdString(answer.failure.text()), QStringLiteral("No duration!"));
}

// The maximum is in hundredths of a second: "00:01:02.03" is 62.03 s, so 62 × 100 + 3 = 6203. A
// field that is not a number throws NotANumber instead of giving a value.
void tst_LoadRules::positionMaximumComesFromTheDuration() {
  LoadVerdict verdict;
  verdict.duration = "00:01:02.03";
  QCOMPARE(verdict.positionMaximum(), 6203);
  verdict.duration = "00:x:00";
  QVERIFY_THROWS_EXCEPTION(NotANumber, verdict.positionMaximum());
}

void tst_LoadRules::escCancelsTheLoadUnderWayOnly() {
  QTemporaryDir dir;
  const std::string path = QFile::encodeName(dir.filePath("clip.mp4")).toStdString();
  QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
  ClientFixture client;
  // A probe that would wait for its silence limit, then one that reads.
  client.setScript(
      "--- run 1\nhang\n--- run 2\n" +
      velmora::test::PrintCommand(velmora::test::ProbeOutput("x", "00:01:23.45", 1280, 720)));
  // The callable passed to Session is called while the load waits on the client. It reaches the
  // session through current and cancels only on its first call with current set. Later calls,
  // including all of them during the second load, do nothing.
  Session* current = nullptr;
  int pumps = 0;
  // The user presses Esc once the probe runs.
  Session session([&] {
    if (++pumps == 1 && current != nullptr) current->cancelLoad();
  });
  session.cancelLoad();  // no load under way: nothing to cancel
  current = &session;
  const LoadVerdict cancelled = session.load(path);
  QCOMPARE(cancelled.kind, LoadVerdict::Kind::Cancelled);
  // The first run's "hang" was started and then ended by the cancel. The load did not go on to a
  // second try.
  QCOMPARE(client.runs().size(), 1);  // not tried again
  QVERIFY(session.media().FileName.empty());
  // The cancelled load leaves no client process behind.
  QVERIFY(velmora::test::ChildProcesses().empty());
  // The next load is not cancelled by it.
  QCOMPARE(session.load(path).kind, LoadVerdict::Kind::Loaded);
  // The second load uses the script's second run and records the path.
  QCOMPARE(session.media().FileName, path);
}

// The test runs under a QCoreApplication and needs no widgets.
QTEST_GUILESS_MAIN(tst_LoadRules)
#include "tst_loadrules.moc"
