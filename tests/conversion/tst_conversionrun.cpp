// A conversion run without a window: what each way a client can end means
// for the outcome, the failure text, the progress shown and the files on
// disk.

#include <QtTest>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "base/NotANumber.h"
#include "client/ProbeMedia.h"
#include "conversion/ConversionRun.h"
#include "conversion/LeftoverFile.h"
#include "support/ClientFixture.h"
#include "support/ClientTranscripts.h"
#include "support/FaultyProcessApi.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;
using velmora::test::FaultyProcessApi;

// Lets ConversionOutcome be used as a QTest column type and read back with QFETCH.
Q_DECLARE_METATYPE(velmora::ConversionOutcome)

namespace {

// One progress line at time 00:00:02.00. Against the 8 s duration set by request() it is expected
// to give the gauge 25 (2 / 8), which is why outcomePerClient expects exactly {25} from scripts
// that start with it.
const QByteArray kProgress =
    "print frame=  50 fps=0.0 q=2.0 size=     256kB time=00:00:02.00 bitrate=1048.6kbits/s "
    "speed=4x\\r\ndrain\n";

// Gives "<missing>" instead of an empty array when the file cannot be opened, so an absent output
// never compares equal to an empty one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates, so writing over an existing file replaces all of its contents; a failed open is
// recorded as a test failure.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// The size of the last top-level box of an MP4 file: the index ("moov"),
// which the client writes last.
qint64 LastBoxSize(const QByteArray& mp4) {
  // Walks the top-level boxes. Each one starts with a 32-bit big-endian size that counts its own
  // 8-byte header, so adding that size reaches the next box. For example, boxes of 32 and 100
  // bytes in a 132-byte file give last = 32, then last = 100, and the loop stops at 132 and
  // returns 100. A size below 8, which covers the MP4 forms 0 ("to the end") and 1 ("64-bit
  // size"), returns 0.
  qint64 at = 0;
  qint64 last = 0;
  while (at + 8 <= mp4.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(mp4.constData() + at);
    const qint64 size = (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (size < 8) return 0;
    last = size;
    at += size;
  }
  return last;
}

// A small file system of the test's own: a tmpfs where this process may
// mount (as root), else nothing.
class SmallFileSystem {
 public:
  // The tmpfs is limited to 3 MiB. Mounting needs the right to mount; when the call fails,
  // m_mounted stays false and dir is left as a plain folder.
  explicit SmallFileSystem(const QString& dir) : m_dir(dir) {
    QDir().mkpath(dir);
    m_mounted = mount("tmpfs", dir.toUtf8().constData(), "tmpfs", 0, "size=3m") == 0;
  }
  // MNT_DETACH unmounts lazily, so a file still open inside does not keep the mount in place.
  ~SmallFileSystem() {
    if (m_mounted) umount2(m_dir.toUtf8().constData(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }
  // Bytes an unprivileged writer can still use, counted as available blocks times the fragment
  // size; 0 when statvfs fails.
  qint64 available() const {
    struct statvfs st {};
    return statvfs(m_dir.toUtf8().constData(), &st) == 0 ? qint64(st.f_bavail) * st.f_frsize : 0;
  }

 private:
  QString m_dir;
  bool m_mounted = false;
};

// Hidden files are listed too, sorted by name, so any dot file or temporary file the run leaves
// behind makes the folder comparisons fail.
QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// Runs conversions against a scripted client fixture and checks the outcome, the failure text, the
// progress readings and what is left on disk.
class tst_ConversionRun : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void outcomePerClient_data();
  void outcomePerClient();
  void eachClientsTranscript_data();
  void eachClientsTranscript();
  void onlyTheRenderedPictureIsConverted_data();
  void onlyTheRenderedPictureIsConverted();
  void cancelKeepsAReplacedFileAndAPartialNewOne_data();
  void cancelKeepsAReplacedFileAndAPartialNewOne();
  void failedStepsGiveTheirCode_data();
  void failedStepsGiveTheirCode();
  void unreadableDurationStartsNoClient();
  void errorTextHoldsOneCarriageReturn();
  void realFullDiskWhileTheIndexIsWrittenKeepsTheReplacedFile();
  void leftoverIsRemovedOnlyWhenItAppeared_data();
  void leftoverIsRemovedOnlyWhenItAppeared();

 private:
  ConversionRequest request(const QString& output) const;

  // Both members are fresh for each test function: init() creates them and cleanup() deletes them.
  ClientFixture* m_client = nullptr;
  QTemporaryDir* m_dir = nullptr;
};

void tst_ConversionRun::init() {
  m_client = new ClientFixture;
  m_dir = new QTemporaryDir;
}

// The folder and the fixture are deleted first, and then no child process may remain, so a run
// that leaves its client alive fails the test that started it.
void tst_ConversionRun::cleanup() {
  delete m_dir;
  delete m_client;
  QVERIFY(velmora::test::ChildProcesses().empty());
}

// Builds a request for source.mp4 in the test folder with a duration of 8 s, which is the duration
// the gauge value 25 in kProgress is worked from.
ConversionRequest tst_ConversionRun::request(const QString& output) const {
  ConversionRequest r;
  r.info.FileName = (m_dir->path() + "/source.mp4").toStdString();
  r.info.Duration = "00:00:08.00";
  r.info.Bitrate = "1205";
  r.output = output.toStdString();
  return r;
}

// The output column shows the rule on disk: on failure a replaced file keeps "OLD" and a new file
// keeps what the client wrote.
void tst_ConversionRun::outcomePerClient_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("replacing");  // an older file stands at the output
  QTest::addColumn<ConversionOutcome>("outcome");
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QByteArray>("output");  // what the output path holds afterwards
  using O = ConversionOutcome;
  const QByteArray write = "write NEW\n";

  QTest::newRow("progress then status 0")
      << kProgress + write << true << O::Succeeded << QString() << QByteArray("NEW");
  QTest::newRow("progress then status 0, new file")
      << kProgress + write << false << O::Succeeded << QString() << QByteArray("NEW");
  // With status 1 and no earlier error line, the printed line is the failure text, without its
  // line end.
  QTest::newRow("progress then status 1")
      << kProgress + write + "print Conversion failed!\\n\nexit 1\n"
      << true << O::Failed << "Conversion failed!" << QByteArray("OLD");
  // When nothing but progress was printed, the last progress line becomes the failure text.
  QTest::newRow("progress then status 1, new file keeps the partial output")
      << kProgress + write + "exit 1\n"
      << false << O::Failed
      << "frame=  50 fps=0.0 q=2.0 size=     256kB time=00:00:02.00 bitrate=1048.6kbits/s "
         "speed=4x"
      << QByteArray("NEW");
  // Status 0 without any progress line still counts as a failure, and the failure text is empty.
  QTest::newRow("no progress, status 0")
      << write << true << O::Failed << QString() << QByteArray("OLD");
  // Only the marker is reported, not the whole line, and the run fails even though the script
  // sleeps instead of exiting.
  QTest::newRow("marker after progress")
      << kProgress + write + "print x.mp4: No such file or directory\\n\ndrain\nsleep 5000\n"
      << true << O::Failed << "No such file" << QByteArray("OLD");
  // When both markers appear, the assertion is reported, although "No such file" was printed
  // first.
  QTest::newRow("both markers: the assertion wins")
      << QByteArray("print No such file\\nAssertion failed!\\n\ndrain\nsleep 5000\n") << true
      << O::Failed << "Assertion failed!" << QByteArray("OLD");
  // A trailer error fails the run despite status 0, and only the first error line is kept; the
  // "Error closing file" line that follows is not.
  QTest::newRow("trailer not written, status 0")
      << kProgress + write +
             "print Error writing trailer of out.part.mp4: No space left on device\\n"
             "Error closing file out.part.mp4: No space left on device\\n\ndrain\nexit 0\n"
      << true << O::Failed << "Error writing trailer of out.part.mp4: No space left on device"
      << QByteArray("OLD");
  QTest::newRow("write refused mid-run")
      << kProgress + write + "print av_interleaved_write_frame(): Disk quota exceeded\\n\n"
      << true << O::Failed << "av_interleaved_write_frame(): Disk quota exceeded"
      << QByteArray("OLD");
  // Text split mid-word across two reads is joined before it is matched, so the failure reads as
  // one line.
  QTest::newRow("a write failure split over two reads")
      << kProgress + write + "print [mp4] Input/out\ndrain\nprint put error\\n\nexit 0\n"
      << true << O::Failed << "[mp4] Input/output error" << QByteArray("OLD");
  // A signal is reported first with its description, and the last progress line follows after ":
  // ".
  QTest::newRow("ended by a signal after progress: the signal first")
      << kProgress + write + "signal 25\n"
      << true << O::Failed
      << "The client was ended by signal 25 (File size limit exceeded): frame=  50 fps=0.0 q=2.0 "
         "size=     256kB time=00:00:02.00 bitrate=1048.6kbits/s speed=4x"
      << QByteArray("OLD");
  QTest::newRow("ended by a signal")
      << QByteArray("signal 11\n") << true << O::Failed
      << "The client was ended by signal 11 (Segmentation fault)" << QByteArray("OLD");
}

void tst_ConversionRun::outcomePerClient() {
  QFETCH(QByteArray, script);
  QFETCH(bool, replacing);
  QFETCH(ConversionOutcome, outcome);
  QFETCH(QString, failure);
  QFETCH(QByteArray, output);
  const QString target = m_dir->path() + "/out.mp4";
  if (replacing) WriteFile(target, "OLD");
  m_client->setScript(script);

  QList<int> gauges;
  ConversionHooks hooks;
  // A reading without a gauge is recorded as -1, so it shows up in the comparison.
  hooks.progress = [&gauges](const ProgressReading& r) { gauges << r.gauge.value_or(-1); };
  hooks.completed = [&gauges] { gauges << 100; };
  ClientFailure text;
  QCOMPARE(RunConversion(request(target), hooks, ClientRun{}, text), outcome);
  QCOMPARE(QString::fromStdString(text.text()), failure);
  QCOMPARE(ReadAll(target), output);
  // A run that succeeded ends with the gauge full.
  QList<int> shown = script.startsWith(kProgress) ? QList<int>{25} : QList<int>{};
  if (outcome == ConversionOutcome::Succeeded) shown << 100;
  QCOMPARE(gauges, shown);
  // Nothing but the output is left in the folder.
  QCOMPARE(Entries(m_dir->path()), QStringList{"out.mp4"});
}

void tst_ConversionRun::eachClientsTranscript_data() {
  // What 5.1, 7.1 and 9.0 printed for the same runs, with their exit status:
  // sizes in kB or KiB, "elapsed=", the last progress line before or after
  // the summary, a last time short of the duration (7.1), statuses 1, 228,
  // 229, 234 and 254, "Conversion failed!" as the last line.
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("name");
  QTest::addColumn<ConversionOutcome>("outcome");
  QTest::addColumn<QString>("starts");  // how the failure text starts, ends
  QTest::addColumn<QString>("ends");
  using O = ConversionOutcome;
  // One group of rows for each transcript version. row() names the row after the version and the
  // case and fills the version column, and the caller appends the remaining columns.
  for (const QString& v : velmora::test::TranscriptVersions()) {
    const auto row = [&v](const char* what) -> QTestData& {
      return QTest::addRow("%s, %s", qPrintable(v), what) << v;
    };
    row("same type") << "convert" << O::Succeeded << QString() << QString();
    row("other type") << "convert-mkv" << O::Succeeded << QString() << QString();
    // An empty start or end matches any failure text, since every string starts and ends with an
    // empty string; the succeeded rows rely on this.
    row("missing input") << "convert-missing" << O::Failed << "No such file"
                         << "No such file";
    row("no format for the output")
        << "convert-devfull" << O::Failed << QString() << "Invalid argument";
    row("device full") << "convert-full-link" << O::Failed << QString()
                       << "No space left on device";
    row("index does not fit") << "convert-trailer" << O::Failed << QString() << "File too large";
  }
}

void tst_ConversionRun::eachClientsTranscript() {
  QFETCH(QString, version);
  QFETCH(QString, name);
  QFETCH(ConversionOutcome, outcome);
  QFETCH(QString, starts);
  QFETCH(QString, ends);
  const QByteArray transcript = velmora::test::Transcript(version, name);
  const int status = velmora::test::TranscriptStatus(version, name);
  QVERIFY(!transcript.isEmpty() && status >= 0);
  const QString target = m_dir->path() + "/out.mp4";
  WriteFile(target, "OLD");
  // The transcript is replayed through print, and the script then writes NEW and exits with the
  // status recorded for that transcript.
  m_client->setScript(velmora::test::PrintCommand(transcript) + "write NEW\nexit " +
                      QByteArray::number(status) + "\n");

  QList<int> gauges;
  ConversionHooks hooks;
  hooks.progress = [&gauges](const ProgressReading& r) { gauges << r.gauge.value_or(-1); };
  hooks.completed = [&gauges] { gauges << 100; };
  ConversionRequest r = request(target);
  // A 10 s duration is set for these runs.
  r.info.Duration = "00:00:10.00";
  ClientFailure text;
  QCOMPARE(RunConversion(r, hooks, ClientRun{}, text), outcome);
  const QString failure = QString::fromStdString(text.text());
  QVERIFY2(failure.startsWith(starts) && failure.endsWith(ends), qPrintable(failure));
  // A closing "Conversion failed!" line must never become, or be part of, the reported text.
  QVERIFY2(!failure.contains("Conversion failed!"), qPrintable(failure));
  if (outcome == ConversionOutcome::Succeeded) {
    QCOMPARE(ReadAll(target), QByteArray("NEW"));
    // The client's own lines, then the gauge full, whatever its last time said.
    QVERIFY(gauges.size() >= 2);
    QCOMPARE(gauges.last(), 100);
  } else {
    QCOMPARE(ReadAll(target), QByteArray("OLD"));
  }
}

void tst_ConversionRun::onlyTheRenderedPictureIsConverted_data() {
  QTest::addColumn<QString>("transcript");  // the 5.1 client's probe of the source
  // Lists the stream indexes that must each appear as "-discard:<n> all" ahead of -i.
  QTest::addColumn<QList<QByteArray>>("discarded");

  QTest::newRow("one picture: the client's own words") << "probe-rotated" << QList<QByteArray>{};
  QTest::newRow("a cover beside the picture") << "probe-cover" << QList<QByteArray>{"2"};
  QTest::newRow("the larger picture second") << "probe-sdr-pq" << QList<QByteArray>{"0"};
  QTest::newRow("the larger picture first") << "probe-pq-sdr" << QList<QByteArray>{"1"};
}

void tst_ConversionRun::onlyTheRenderedPictureIsConverted() {
  // The other pictures are left out of the input, so that the client's own
  // choice of the picture is the preview's, and its choice of the sound and
  // the rest stays its own.
  QFETCH(QString, transcript);
  QFETCH(QList<QByteArray>, discarded);
  ConversionRequest r = request(m_dir->path() + "/out.mp4");
  QVERIFY(ReadProbeOutput(velmora::test::Transcript("5.1", transcript).toStdString(), r.info));
  // Reading the probe output fills r.info, including its file name, so the name is set back to the
  // source in the test folder.
  r.info.FileName = (m_dir->path() + "/source.mp4").toStdString();
  m_client->setScript(kProgress + "write NEW\n");
  ClientFailure failure;
  QCOMPARE(RunConversion(r, {}, ClientRun{}, failure), ConversionOutcome::Succeeded);
  QList<QByteArray> expected;
  // Only the start of the argument list is compared: each discard pair, then -i with the source,
  // then -y. In the whole list, -i must appear exactly once.
  for (const QByteArray& stream : discarded) expected << "-discard:" + stream << "all";
  expected << "-i" << QByteArray::fromStdString(r.info.FileName) << "-y";
  QCOMPARE(m_client->lastRun().mid(0, expected.size()), expected);
  QCOMPARE(m_client->lastRun().count("-i"), 1);
}

void tst_ConversionRun::cancelKeepsAReplacedFileAndAPartialNewOne_data() {
  QTest::addColumn<bool>("replacing");
  QTest::addColumn<QByteArray>("output");
  QTest::newRow("replacing") << true << QByteArray("OLD");
  QTest::newRow("new file") << false << QByteArray("PARTIAL");
}

void tst_ConversionRun::cancelKeepsAReplacedFileAndAPartialNewOne() {
  QFETCH(bool, replacing);
  QFETCH(QByteArray, output);
  const QString target = m_dir->path() + "/out.mp4";
  if (replacing) WriteFile(target, "OLD");
  // PARTIAL is written before any progress and the script then hangs. The progress hook sets the
  // flag that cancelRequested returns, so the cancel comes from the hooks and not from the client
  // ending.
  m_client->setScript("write PARTIAL\n" + kProgress + "hang\n");
  bool cancel = false;
  ConversionHooks hooks;
  hooks.progress = [&cancel](const ProgressReading&) { cancel = true; };
  hooks.cancelRequested = [&cancel] { return cancel; };
  ClientFailure text;
  QCOMPARE(RunConversion(request(target), hooks, ClientRun{}, text), ConversionOutcome::Cancelled);
  // A cancel puts nothing back over a new file, so the partial output stays, while a replaced file
  // keeps "OLD".
  QCOMPARE(ReadAll(target), output);
  QCOMPARE(Entries(m_dir->path()), QStringList{"out.mp4"});
}

void tst_ConversionRun::failedStepsGiveTheirCode_data() {
  // The rows come from a shared helper given "03", and each row holds a step and the code expected
  // for it.
  velmora::test::AddFailedStepRows("03");
}

void tst_ConversionRun::failedStepsGiveTheirCode() {
  QFETCH(int, step);
  QFETCH(QString, code);
  const QString target = m_dir->path() + "/out.mp4";
  WriteFile(target, "OLD");
  m_client->setScript(kProgress + "write NEW\n");
  // The faulty API is handed over through ClientRun::api and fails at the row's step. The failure
  // text must then be exactly the code, and the old target must survive with no stray file beside
  // it.
  FaultyProcessApi api(static_cast<FaultyProcessApi::Step>(step));
  ClientRun client;
  client.api = &api;
  ClientFailure text;
  QCOMPARE(RunConversion(request(target), {}, client, text), ConversionOutcome::Failed);
  QCOMPARE(QString::fromStdString(text.text()), code);
  QCOMPARE(ReadAll(target), QByteArray("OLD"));
  QCOMPARE(Entries(m_dir->path()), QStringList{"out.mp4"});
}

void tst_ConversionRun::unreadableDurationStartsNoClient() {
  const QString target = m_dir->path() + "/out.mp4";
  ConversionRequest r = request(target);
  r.info.Duration = "N/A";
  ClientFailure text;
  // A duration of "N/A" makes RunConversion throw NotANumber before any client run starts and
  // before any file appears in the folder.
  QVERIFY_THROWS_EXCEPTION(NotANumber, RunConversion(r, {}, ClientRun{}, text));
  QVERIFY(m_client->runs().isEmpty());
  QVERIFY(Entries(m_dir->path()).isEmpty());
}

void tst_ConversionRun::errorTextHoldsOneCarriageReturn() {
  // The text is the path between "###" markers, then a space and one carriage return, then the
  // detail, which may be empty.
  QCOMPARE(ConversionErrorText("/v/a.mp4", "No such file"),
           std::string("### /v/a.mp4 ### \rNo such file"));
  QCOMPARE(ConversionErrorText("/v/a.mp4", ""), std::string("### /v/a.mp4 ### \r"));
}

void tst_ConversionRun::leftoverIsRemovedOnlyWhenItAppeared_data() {
  QTest::addColumn<bool>("before");  // there when the run started
  QTest::addColumn<bool>("after");   // there when the run ended
  QTest::addColumn<bool>("kept");
  QTest::newRow("appeared during the run") << false << true << false;
  QTest::newRow("stood there before") << true << true << true;
  QTest::newRow("never there") << false << false << false;
}

// For output out.mkv the leftover is qtrn.trf in the same folder. Whether that file exists is
// noted when the LeftoverFile is built, and removeIfNew() deletes it only when it was not there
// then.
void tst_ConversionRun::leftoverIsRemovedOnlyWhenItAppeared() {
  QFETCH(bool, before);
  QFETCH(bool, after);
  QFETCH(bool, kept);
  const QString leftover = m_dir->path() + "/qtrn.trf";
  if (before) WriteFile(leftover, "user's");
  const LeftoverFile file((m_dir->path() + "/out.mkv").toStdString());
  QCOMPARE(QString::fromStdString(file.path()), leftover);
  if (after && !before) WriteFile(leftover, "client's");
  file.removeIfNew();
  QCOMPARE(QFile::exists(leftover), kept);
}

void tst_ConversionRun::realFullDiskWhileTheIndexIsWrittenKeepsTheReplacedFile() {
  // The media data fits but the index, written last, does not: the client
  // says so and may still end with status 0.
  const QString source = m_dir->path() + "/source.mp4";
  // A 20 s clip is made with the real encoder. A first run into roomy.mp4 measures the full output
  // and the size of its index.
  QVERIFY(velmora::test::MakeClip(
      source, {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i", "sine",
               "-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
  m_client->useRealClient();
  ConversionRequest r = request(m_dir->path() + "/roomy.mp4");
  r.info.FileName = source.toStdString();
  r.info.Duration = "00:00:20.00";
  ClientFailure text;
  QCOMPARE(RunConversion(r, {}, ClientRun{}, text), ConversionOutcome::Succeeded);
  const QByteArray whole = ReadAll(m_dir->path() + "/roomy.mp4");
  const qint64 index = LastBoxSize(whole);
  QVERIFY2(index > 3 * 4096, "the index must span pages for the file system to cut it");

  const QString small = m_dir->path() + "/small";
  const SmallFileSystem fs(small);
  const QString target = small + "/target.mp4";
  const QByteArray old(4096, 'o');
  // Room for all but half the index.
  const qint64 room = whole.size() - index / 2;
  QString expected = "No space left on device";
  if (fs.mounted()) {
    WriteFile(target, old);
    // The old target is written before the free space is measured, so the filler leaves exactly
    // room bytes for the new output to grow into before the file system is full.
    const qint64 filler = fs.available() - room;
    QVERIFY(filler > 0);
    WriteFile(small + "/filler", QByteArray(filler, '\0'));
  } else {
    // No mount for this process: the client's files are held to that size
    // instead, and a write beyond it fails as "File too large".
    QVERIFY(QDir().mkpath(small));
    WriteFile(target, old);
    // The empty filler keeps the folder listing the same in both branches.
    WriteFile(small + "/filler", "");
    const QString wrapper = m_dir->path() + "/limited-client";
    // The XFSZ signal is ignored, so a write past the limit fails with an error instead of ending
    // the client. The ulimit value is room / 512; with room = 290000 that gives 566.
    WriteFile(wrapper, QStringLiteral("#!/bin/sh\ntrap '' XFSZ\nulimit -f %1\nexec %2 \"$@\"\n")
                           .arg(room / 512)
                           .arg(velmora::test::RealClientPath())
                           .toUtf8());
    QFile(wrapper).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_client->useClientPath(wrapper);
    expected = "File too large";
  }

  r.output = target.toStdString();
  text = {};
  // The failed run must name the expected error, leave the 4096-byte old target untouched, and
  // leave no partial file beside it.
  QCOMPARE(RunConversion(r, {}, ClientRun{}, text), ConversionOutcome::Failed);
  QVERIFY2(QString::fromStdString(text.text()).contains(expected), text.text().c_str());
  QCOMPARE(ReadAll(target), old);
  QCOMPARE(Entries(small), (QStringList{"filler", "target.mp4"}));
}

QTEST_GUILESS_MAIN(tst_ConversionRun)
#include "tst_conversionrun.moc"
