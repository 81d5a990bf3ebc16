// The main window's session without the window: loads with the scripted
// client, the tone-mapping check asked once per run, termination cancelling
// only the work under way, the preview's request, the start-options frame
// and the conversion's output and cancel request.

#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "clearness/ToneMap.h"
#include "client/VideoColours.h"
#include "conversion/OutputChoice.h"
#include "session/Session.h"
#include "support/ClientFixture.h"

using namespace velmora;
using velmora::test::ClientFixture;

namespace {

// The session's std::string values are compared through this, so both sides of a QCOMPARE are
// QByteArray.
QByteArray Q(const std::string& s) {
  return QByteArray::fromStdString(s);
}

// What the scripted client prints for a probe of a 4-second video with these pixels.
QByteArray Probe(const QByteArray& pixels) {
  // The whole probe text is a single print command of the script. Each \\n puts a backslash and an
  // n into the script, and the one newline at the end closes the command. pixels lands in the
  // video stream line. The 4 s length and the 320x180 size are what the loads and the preview
  // request below expect.
  return "print Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '':\\n"
         "  Duration: 00:00:04.00, start: 0.000000, bitrate: 96 kb/s\\n"
         "  Stream #0:0(und): Video: hevc, " +
         pixels + ", 320x180 [SAR 1:1 DAR 16:9], 90 kb/s, 25 fps\\n\n";
}
// kSdr is an 8-bit bt709 video. kPq is 10-bit bt2020 with the smpte2084 transfer, which the tests
// below treat as the HDR video that leads to the filter check.
const QByteArray kSdr = Probe("yuv420p(tv, bt709, progressive)");
const QByteArray kPq = Probe("yuv420p10le(tv, bt2020nc/bt2020/smpte2084, progressive)");
// This output has no Duration line and exits 1. A load whose probes all print this fails with "No
// duration!".
const QByteArray kNoDuration = "print nothing to read here\\n\nexit 1\n";
// The list names sidedata, zscale and tonemap. The "not listed" row's list names zscale alone and
// yields no tone mapping.
const QByteArray kAllFilters =
    "print  .S. sidedata  V->V  Manipulate video frame side data.\\n"
    " .SC zscale  V->V  Apply resizing.\\n"
    " .S. tonemap  V->V  Conversion to/from different dynamic ranges.\\n\n";

// Script sections, one per start: "--- run 1" and so on.
QByteArray Runs(const QList<QByteArray>& runs) {
  // Sections are numbered from 1, each header line followed by that run's script.
  QByteArray script;
  for (int k = 0; k < runs.size(); ++k)
    script += "--- run " + QByteArray::number(k + 1) + "\n" + runs[k];
  return script;
}

}  // namespace

// cleanup runs after each test function and after each data row.
class tst_Session : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void loads_data();
  void loads();
  void aFailedLoadForgetsTheFileBefore();
  void toneMapCheckIsAskedOncePerRun_data();
  void toneMapCheckIsAskedOncePerRun();
  void terminationCancelsOnlyTheWorkUnderWay();
  void terminationCancelsTheColourCheck();
  void conversionOutputAndCancel();
  void outputIsJudgedBeforeItIsRecorded_data();
  void outputIsJudgedBeforeItIsRecorded();
  void dialogsOpenWhereTheUserWorks();
  void previewRequestDescribesTheLoadedFile();
  void positionTextIsWhereTheRenderStarts_data();
  void positionTextIsWhereTheRenderStarts();
  void startFrameIsRenderedOncePerPlace();

 private:
  // A file of that name in a scratch folder of the test's own: the load
  // takes only a regular file to the client.
  std::string file(const char* name);
  // The folder lives as long as the test object, so files made by file() stay across test
  // functions.
  QTemporaryDir m_files;
};

// An existing file is reused, and otherwise opening for writing creates it empty. The returned
// path is the encoded bytes, the form the session's std::string paths take.
std::string tst_Session::file(const char* name) {
  const QString path = m_files.filePath(QString::fromUtf8(name));
  QFile made(path);
  if (!made.exists()) made.open(QIODevice::WriteOnly);
  return QFile::encodeName(path).toStdString();
}

void tst_Session::cleanup() {
  QVERIFY(velmora::test::ChildProcesses().empty());
}

// starts counts client runs, which are probe tries here. failure is the expected failure text, and
// it is empty when a probe reads.
void tst_Session::loads_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<int>("starts");
  QTest::addColumn<QByteArray>("failure");

  QTest::newRow("first probe reads") << Runs({kSdr}) << true << 1 << QByteArray();
  // The first probe's failure does not stay in the verdict once the second probe reads.
  QTest::newRow("second probe reads") << Runs({kNoDuration, kSdr}) << true << 2 << QByteArray();
  QTest::newRow("neither reads") << Runs({kNoDuration, kNoDuration}) << false << 2
                                 << QByteArray("No duration!");
}

void tst_Session::loads() {
  QFETCH(QByteArray, script);
  QFETCH(bool, loaded);
  QFETCH(int, starts);
  QFETCH(QByteArray, failure);

  ClientFixture client;
  client.setScript(script);
  Session session;
  const std::string clip = file("clip.mp4");
  const LoadVerdict verdict = session.load(clip);
  QCOMPARE(verdict.kind == LoadVerdict::Kind::Loaded, loaded);
  QCOMPARE(client.runs().size(), starts);
  if (!loaded) QCOMPARE(verdict.kind, LoadVerdict::Kind::Failed);
  // failure.text() is empty whenever the load succeeded, and failed() is true exactly when it did
  // not.
  QCOMPARE(Q(verdict.failure.text()), failure);
  QCOMPARE(verdict.failure.failed(), !loaded);
  QCOMPARE(Q(session.media().FileName), loaded ? Q(clip) : QByteArray());
  QCOMPARE(Q(session.media().Duration), loaded ? QByteArray("00:00:04.00") : QByteArray());
  // probeOutput holds what the last probe printed: the Duration line on success, and kNoDuration's
  // text on failure.
  QVERIFY(Q(session.probeOutput()).contains(loaded ? "Duration:" : "nothing to read"));
}

// The first load uses run 1. The second fails on runs 2 and 3, and the third load reads with run
// 4.
void tst_Session::aFailedLoadForgetsTheFileBefore() {
  ClientFixture client;
  client.setScript(Runs({kSdr, kNoDuration, kNoDuration, kSdr}));
  Session session;
  QCOMPARE(session.load(file("first.mp4")).kind, LoadVerdict::Kind::Loaded);
  QCOMPARE(session.load(file("second.mp4")).kind, LoadVerdict::Kind::Failed);
  // A failed load clears the earlier file's name, duration and bitrate as well, not just the
  // fields it could not read.
  QVERIFY(session.media().FileName.empty());
  QVERIFY(session.media().Duration.empty());
  QVERIFY(session.media().Bitrate.empty());

  QCOMPARE(session.load(file("first.mp4")).kind, LoadVerdict::Kind::Loaded);
  // unload clears a loaded file in the same way.
  session.unload();
  QVERIFY(session.media().FileName.empty());
}

// toneMapped has one entry per load of the same HDR or SDR file. starts counts probes and filter
// checks together.
void tst_Session::toneMapCheckIsAskedOncePerRun_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<QList<bool>>("toneMapped");  // after each of three loads
  QTest::addColumn<int>("starts");

  // probe, check, probe, probe: the answer is kept.
  QTest::newRow("listed") << Runs({kPq, kAllFilters, kPq, kPq}) << QList<bool>{true, true, true}
                          << 4;
  // This list names zscale but not tonemap or sidedata, and the "no" answer is kept just as a
  // "yes" is.
  QTest::newRow("not listed") << Runs({kPq, "print  .SC zscale  V->V  x\\n\n", kPq, kPq})
                              << QList<bool>{false, false, false} << 4;
  // A check that could not run says nothing: asked again at the next HDR load.
  QTest::newRow("check failed, then listed")
      << Runs({kPq, "exit 1\n", kPq, kAllFilters, kPq}) << QList<bool>{false, true, true} << 5;
  // An SDR video asks nothing; the HDR one after it does.
  QTest::newRow("SDR first") << Runs({kSdr, kSdr, kPq, kAllFilters})
                             << QList<bool>{false, false, true} << 4;
}

// For every load, colourNotice equals ColourNotice for the probed colours and the tone-map answer.
// ToneMap holds ToneMapFilter's text exactly when tone mapping applies.
void tst_Session::toneMapCheckIsAskedOncePerRun() {
  QFETCH(QByteArray, script);
  QFETCH(QList<bool>, toneMapped);
  QFETCH(int, starts);

  ClientFixture client;
  client.setScript(script);
  Session session;
  for (const bool expected : toneMapped) {
    const LoadVerdict verdict = session.load(file("phone.mp4"));
    QCOMPARE(verdict.kind, LoadVerdict::Kind::Loaded);
    const std::string& notice = verdict.colourNotice;
    const VideoColours& colours = session.media().Colours;
    QCOMPARE(verdict.toneMapped, expected);
    QCOMPARE(!session.media().ToneMap.empty(), expected);
    QCOMPARE(Q(notice), Q(ColourNotice(colours, expected)));
    if (expected) QCOMPARE(Q(session.media().ToneMap), Q(ToneMapFilter(colours)));
  }
  QCOMPARE(client.runs().size(), starts);
}

// An idle terminate sets only the request a conversion reads. The load after it still loads, so
// that request does not reach loads.
void tst_Session::terminationCancelsOnlyTheWorkUnderWay() {
  ClientFixture client;
  client.setScript(Runs({kSdr}));
  Session session;
  const std::string clip = file("clip.mp4");

  // Idle: nothing to cancel but a conversion's request.
  session.terminate();
  QVERIFY(!session.workCancelled());
  QVERIFY(session.cancelRequested());
  QCOMPARE(session.load(clip).kind, LoadVerdict::Kind::Loaded);

  // Nested work: cancelled until the outer work ends, and no second probe.
  session.workBegins();
  // Work nests: two begins need two ends. workCancelled stays true through the inner end and
  // clears only when the outer work ends.
  session.workBegins();
  session.terminate();
  QVERIFY(session.workCancelled());
  // Runs are cleared so that the count below is this load's alone.
  client.clearRuns();
  QCOMPARE(session.load(clip).kind, LoadVerdict::Kind::Cancelled);
  // The load may start its probe before it sees the cancel, but it never starts a second.
  QVERIFY(client.runs().size() <= 1);
  QVERIFY(session.media().FileName.empty());
  session.workEnds();
  QVERIFY(session.workCancelled());
  QVERIFY(session.working());
  session.workEnds();
  QVERIFY(!session.workCancelled());
  QVERIFY(!session.working());

  // The next work is not cancelled by it.
  session.workBegins();
  QCOMPARE(session.load(clip).kind, LoadVerdict::Kind::Loaded);
  session.workEnds();
}

// The first load's probe reads as HDR and its filter check hangs. The second load probes and lists
// the filters.
void tst_Session::terminationCancelsTheColourCheck() {
  ClientFixture client;
  // The HDR video's probe, then a filter list that never comes.
  client.setScript(Runs({kPq, "hang\n", kPq, kAllFilters}));
  QList<std::string> endings;
  // The hook collects each client run's ending. It is removed before the checks, so the next
  // load's runs are not added.
  SetClientTraceHook([&](const ClientTrace& trace) { endings << trace.ending; });
  Session* current = nullptr;
  // The session is terminated only from a pump call made while the second start, the filter check,
  // is running.
  Session session([&] {
    if (current != nullptr && client.runs().size() == 2) current->terminate();
  });
  current = &session;
  const std::string phone = file("phone.mp4");
  QCOMPARE(session.load(phone).kind, LoadVerdict::Kind::Cancelled);
  current = nullptr;
  SetClientTraceHook(nullptr);
  // Ended at once by the signal, not after its silence limit.
  QCOMPARE(endings.size(), 2);
  QVERIFY2(endings.last().starts_with("cancelled"), endings.last().c_str());
  QVERIFY(session.media().FileName.empty());
  // Not known yet: the next HDR load asks again.
  const LoadVerdict next = session.load(phone);
  QCOMPARE(next.kind, LoadVerdict::Kind::Loaded);
  QVERIFY(next.toneMapped);
  // Four starts in all: a probe and a filter check for each of the two loads.
  QCOMPARE(client.runs().size(), 4);
}

void tst_Session::conversionOutputAndCancel() {
  ClientFixture client;
  client.setScript(Runs({kSdr}));
  Session session;
  const std::string clip = file("clip.mp4");
  QCOMPARE(session.load(clip).kind, LoadVerdict::Kind::Loaded);
  QVERIFY(session.outputPath().empty());
  // No job exists until openConversion.
  QVERIFY(session.conversion() == nullptr);
  session.chooseOutput("/v/out.mp4");
  session.requestCancel();
  QVERIFY(session.cancelRequested());
  ClearnessOptions options;
  options.contrast = 150;
  const ConversionJob& job = session.openConversion(options);
  // Opening the conversion clears a cancel request left from before, so the new job does not start
  // cancelled.
  QVERIFY(!session.cancelRequested());
  QCOMPARE(session.conversion(), &job);
  QVERIFY(!job.begun());
  // The job converts what the session holds when the dialog opens.
  QCOMPARE(Q(job.request().info.FileName), Q(clip));
  QCOMPARE(Q(job.request().info.Duration), QByteArray("00:00:04.00"));
  QCOMPARE(Q(job.request().output), QByteArray("/v/out.mp4"));
  QCOMPARE(job.request().options.contrast, 150);
  QCOMPARE(Q(session.outputPath()), QByteArray("/v/out.mp4"));
  // A request made after the opening stands, and forgetOutput then empties the output path.
  session.requestCancel();
  QVERIFY(session.cancelRequested());
  session.forgetOutput();
  QVERIFY(session.outputPath().empty());
}

// verdict is the TargetVerdict that chooseOutput must return. recorded says whether the path is
// then kept as the output.
void tst_Session::outputIsJudgedBeforeItIsRecorded_data() {
  QTest::addColumn<QByteArray>("chosen");  // in the scratch folder; "SOURCE" is the loaded file
  QTest::addColumn<int>("verdict");
  QTest::addColumn<bool>("recorded");
  QTest::newRow("a new file") << QByteArray("new.mkv") << int(TargetVerdict::New) << true;
  QTest::newRow("a file to replace")
      << QByteArray("old.mp4") << int(TargetVerdict::Replaces) << true;
  QTest::newRow("the source") << QByteArray("SOURCE") << int(TargetVerdict::SameAsSource) << false;
  // The path names the source through sub, which the test creates so that the path resolves.
  QTest::newRow("the source by another spelling")
      << QByteArray("sub/../clip.mp4") << int(TargetVerdict::SameAsSource) << false;
  QTest::newRow("a name lost in decoding")
      << QByteArray("out\xEF\xBF\xBD.mp4") << int(TargetVerdict::NameLost) << false;
}

void tst_Session::outputIsJudgedBeforeItIsRecorded() {
  QFETCH(QByteArray, chosen);
  QFETCH(int, verdict);
  QFETCH(bool, recorded);
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  const QByteArray source = folder + "/clip.mp4";
  for (const QByteArray& name : {source, folder + "/old.mp4"}) {
    QFile file(QFile::decodeName(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  ClientFixture client;
  client.setScript(Runs({kSdr}));
  Session session;
  QCOMPARE(session.judgeSource(), SourceVerdict::NotLoaded);
  QCOMPARE(session.load(source.toStdString()).kind, LoadVerdict::Kind::Loaded);
  QCOMPARE(session.judgeSource(), SourceVerdict::Ready);

  const QByteArray path = chosen == "SOURCE" ? source : folder + "/" + chosen;
  // An output chosen and then forgotten beforehand means a refused choice must leave the output
  // empty, not this earlier path.
  session.chooseOutput("/elsewhere/before.mp4");  // an earlier Clear's
  session.forgetOutput();
  QCOMPARE(int(session.chooseOutput(path.toStdString())), verdict);
  QCOMPARE(Q(session.outputPath()), recorded ? path : QByteArray());
  // The next save dialog starts where the user was, whatever the verdict.
  const QByteArray where = QByteArray(path).left(path.lastIndexOf('/'));
  QCOMPARE(Q(session.saveDialog().folder), where);

  // Removing the source after the load turns Ready into Missing, so judgeSource checks the disk
  // each time it is called.
  QVERIFY(QFile::remove(QFile::decodeName(source)));
  QCOMPARE(session.judgeSource(), SourceVerdict::Missing);
}

void tst_Session::dialogsOpenWhereTheUserWorks() {
  ClientFixture client;
  client.setScript(Runs({kSdr}));
  Session session;
  int asked = 0;
  // This callable counts its calls and names "/". Before any choice the open dialog may call it to
  // find a starting folder.
  const auto desktops = [&asked] {
    ++asked;
    return std::string("/");
  };
  // The first dialog has the video filter as a label and patterns separated by '|', no default
  // extension, and a starting folder.
  const DialogSetup first = session.openDialog(desktops);
  QCOMPARE(Q(first.filter), QByteArray("Video Files|*.AVI;*.MPG;*.MPEG;*.WMV;*.MP4;*.M4V;*.FLV;"
                                       "*.MKV;*.WEBM;*.MOV;*.VOB;*.ASF;*.TS;*.MTS;|"));
  QVERIFY(first.defaultExt.empty());
  QVERIFY(!first.folder.empty());
  // Once a file was chosen, its folder; the desktop is not asked again.
  session.chosenToOpen("/media/disk/clip.mp4");
  asked = 0;
  QCOMPARE(Q(session.openDialog(desktops).folder), QByteArray("/media/disk"));
  QCOMPARE(asked, 0);

  // The save dialog follows the loaded file. Its filter starts with that file's extension in upper
  // and lower case. The default extension keeps the source's spelling "Avi", and the folder is the
  // source's folder.
  QCOMPARE(session.load(file("clip.Avi")).kind, LoadVerdict::Kind::Loaded);
  const DialogSetup save = session.saveDialog();
  QVERIFY(Q(save.filter).startsWith("*.AVI|*.avi|*.MPG|*.mpg|"));
  QCOMPARE(Q(save.defaultExt), QByteArray("Avi"));
  QCOMPARE(Q(save.folder), QFile::encodeName(m_files.path()));
}

// The PQ probe and a filter list naming tonemap give a non-empty tone map.
void tst_Session::previewRequestDescribesTheLoadedFile() {
  ClientFixture client;
  client.setScript(Runs({kPq, kAllFilters}));
  Session session;
  const std::string phone = file("phone.mp4");
  QCOMPARE(session.load(phone).kind, LoadVerdict::Kind::Loaded);
  ClearnessOptions options;
  options.contrast = 150;
  options.sharpen = true;
  // Position text, view width, pixel ratio and options pass through as given. Width, height and
  // duration come from the probe as text, and the tone map comes from the session's media.
  const PreviewRequest request = session.previewRequest("00:00:01.50", 644, 2.0, options);
  QCOMPARE(Q(request.fileName), Q(phone));
  QCOMPARE(Q(request.positionText), QByteArray("00:00:01.50"));
  QCOMPARE(request.viewWidth, 644);
  QCOMPARE(request.devicePixelRatio, 2.0);
  QCOMPARE(Q(request.widthText), QByteArray("320"));
  QCOMPARE(Q(request.heightText), QByteArray("180"));
  QCOMPARE(Q(request.durationText), QByteArray("00:00:04.00"));
  QCOMPARE(request.options.contrast, 150);
  QVERIFY(request.options.sharpen);
  QCOMPARE(Q(request.toneMap), Q(session.media().ToneMap));
  QVERIFY(!request.toneMap.empty());
}

// Positions are in hundredths of a second. 4172 is 41.72 s, about half of 83.45 s. 372345 is
// 3723.45 s, which is 1 h, 2 min and 3.45 s.
void tst_Session::positionTextIsWhereTheRenderStarts_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("the middle of 83.45 s") << 4172 << QByteArray("00:00:41.72");
  QTest::newRow("the start") << 0 << QByteArray("00:00:00.00");
  QTest::newRow("past an hour") << 372345 << QByteArray("01:02:03.45");
}

void tst_Session::positionTextIsWhereTheRenderStarts() {
  QFETCH(int, position);
  QFETCH(QByteArray, text);
  QCOMPARE(Q(Session::positionText(position)), text);
}

// After the probe, the first and third renders run "copy" of the frame file, and the second prints
// "Invalid data" and exits 1.
void tst_Session::startFrameIsRenderedOncePerPlace() {
  QTemporaryDir dir;
  const QString source = dir.filePath("clip.mp4");
  const QString frame = dir.filePath("frame.bmp");
  for (const QString& path : {source, frame}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BM a frame");
  }
  ClientFixture client;
  client.setScript(Runs({kSdr, "copy " + frame.toUtf8() + "\n", "print Invalid data\\n\nexit 1\n",
                         "copy " + frame.toUtf8() + "\n"}));
  Session session;
  session.previewFile().useFolders(dir.path().toStdString(), dir.path().toStdString());
  QCOMPARE(session.load(source.toStdString()).kind, LoadVerdict::Kind::Loaded);
  ClientFailure why;

  int kept = 0;
  const ShowFrame keep = [&kept](const std::string&) { ++kept; };
  // A known frame is matched on position, view width and pixel ratio together. A change in any one
  // of them means it is not known.
  QVERIFY(!session.startFrameKnown("00:00:01.00", 644, 1.0));
  QVERIFY(session.renderStartFrame("00:00:01.00", 644, 1.0, keep, why));
  QCOMPARE(kept, 1);
  QVERIFY(session.startFrameKnown("00:00:01.00", 644, 1.0));
  QVERIFY(!session.startFrameKnown("00:00:02.00", 644, 1.0));
  QVERIFY(!session.startFrameKnown("00:00:01.00", 644, 2.0));  // twice the device pixels
  QVERIFY(!session.startFrameKnown("00:00:01.00", 500, 1.0));

  // A render that fails forgets the frame it had.
  QVERIFY(!session.renderStartFrame("00:00:01.00", 644, 1.0, keep, why));
  QCOMPARE(kept, 1);
  QVERIFY(!session.startFrameKnown("00:00:01.00", 644, 1.0));

  // An adjusted frame shown while the start frame shows: nothing to put back.
  CompareKey& key = session.compareKey();
  QCOMPARE(key.press(), CompareKey::Action::FetchStart);
  QCOMPARE(key.startReady(), CompareKey::Action::ShowStart);
  const ShowFrame show = [](const std::string&) {};
  QVERIFY(session.renderPreview(session.previewRequest("00:00:01.00", 644, 1.0, {}), show, why));
  QVERIFY(!key.showingStart());
  QCOMPARE(key.release(), CompareKey::Action::None);
}

QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
