// The command line: what each set of words asks for, and the real program
// started with a file, with --version and with an unknown option.

#include <QtTest>

#include <csignal>
#include <sstream>

#include "Version.h"
#include "app/CommandLine.h"
#include "support/ClientFixture.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;

// Registers CommandAction as a metatype, so that a QTest data column can hold it and QFETCH can
// read it back in wordsAreRead.
Q_DECLARE_METATYPE(velmora::CommandAction)

namespace {

// Converts the list to the std::string words ParseCommandLine takes, one for one and in order.
// QString::toStdString gives UTF-8, so a word like "é" reaches the parser as two bytes. An empty
// list gives an empty vector.
std::vector<std::string> Words(const QStringList& list) {
  std::vector<std::string> words;
  for (const QString& w : list) words.push_back(w.toStdString());
  return words;
}

// Builds the environment for starting the real program: the system's own, with the offscreen
// platform so that no display is needed. It also switches on the startup debug category, whose
// lines ("command line file", "main window shown") the tests wait for. insert replaces a variable
// that is already set, so a caller can widen the rules afterwards.
QProcessEnvironment ProgramEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QT_LOGGING_RULES", "velmora.startup.debug=true");
  return env;
}

}  // namespace

class tst_CommandLine : public QObject {
  Q_OBJECT

 private slots:
  void wordsAreRead_data();
  void wordsAreRead();
  void fileAddresses_data();
  void fileAddresses();
  void qtReadsOnlyTheWordsBeforeTheEndOfOptions_data();
  void qtReadsOnlyTheWordsBeforeTheEndOfOptions();
  void finishPrintsWhereItShould_data();
  void finishPrintsWhereItShould();
  void programLoadsTheFileItIsGiven();
  void programAnswersWithoutStarting_data();
  void programAnswersWithoutStarting();
  void programGivesQtNothingAfterTheEndOfOptions();
};

// Each row gives the words after the program's name, the action expected, the file to load (empty
// when none) and the further files named but not loaded. Relative names resolve against "/work",
// the folder passed below, so "clips/a.mkv" becomes "/work/clips/a.mkv".
void tst_CommandLine::wordsAreRead_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<CommandAction>("action");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("ignored");
  using A = CommandAction;
  const QStringList none;
  QTest::newRow("nothing") << none << A::Run << "" << none;
  QTest::newRow("absolute path") << QStringList{"/v/a b.mp4"} << A::Run << "/v/a b.mp4" << none;
  QTest::newRow("relative path") << QStringList{"clips/a.mkv"} << A::Run << "/work/clips/a.mkv"
                                 << none;
  // Only the first file loads. The second is still made absolute, "b.mp4" becoming "/work/b.mp4",
  // and is reported as ignored.
  QTest::newRow("two files: the first loads")
      << QStringList{"/a.mp4", "b.mp4"} << A::Run << "/a.mp4" << QStringList{"/work/b.mp4"};
  // --help wins even after a file, and then no file is reported.
  QTest::newRow("--help") << QStringList{"/a.mp4", "--help"} << A::Help << "" << none;
  QTest::newRow("-h") << QStringList{"-h"} << A::Help << "" << none;
  // Once --version is read, the unknown option after it does not turn the answer into Usage.
  QTest::newRow("--version") << QStringList{"--version", "--bogus"} << A::Version << "" << none;
  // An unknown option gives Usage even when a file follows it, and then no file is named.
  QTest::newRow("unknown long option")
      << QStringList{"--bogus", "/a.mp4"} << A::Usage << "" << none;
  QTest::newRow("unknown short option") << QStringList{"-x"} << A::Usage << "" << none;
  // A single-dash "-version" is taken as an unknown option, not as a Qt option and not as a file
  // name.
  QTest::newRow("-version is Qt's? no: unknown")
      << QStringList{"-version"} << A::Usage << "" << none;
  // Qt's options are passed over together with their value, so "offscreen" is not taken as the
  // file.
  QTest::newRow("Qt option with its value")
      << QStringList{"-platform", "offscreen", "/a.mp4"} << A::Run << "/a.mp4" << none;
  // Qt options are also recognised with two dashes and an =value. A flag such as -reverse takes no
  // value, so "/a.mp4" is still the file.
  QTest::newRow("Qt option, two dashes, =value")
      << QStringList{"--style=fusion", "-reverse", "/a.mp4"} << A::Run << "/a.mp4" << none;
  // After "--", every word is a name, even one that starts with a dash or reads as --help. Both
  // are relative, so both resolve against /work.
  QTest::newRow("-- ends the options") << QStringList{"--", "-clip.mp4", "--help"} << A::Run
                                       << "/work/-clip.mp4" << QStringList{"/work/--help"};
  // A lone dash is not an option, so it names a file in /work.
  QTest::newRow("a lone dash is a name") << QStringList{"-"} << A::Run << "/work/-" << none;
  // A file: address is decoded: %20 becomes a space and the UTF-8 escapes %C3%A9 become é.
  QTest::newRow("file address") << QStringList{"file:///v/a%20b%C3%A9.mp4"} << A::Run
                                << "/v/a b\u00e9.mp4" << none;
  // An address with a host that is not the local machine is refused with Usage.
  QTest::newRow("remote address") << QStringList{"file://server/v/a.mp4"} << A::Usage << "" << none;
  // An empty word would name the current folder; a zero byte would end the
  // name early, and another file would be loaded.
  QTest::newRow("empty word") << QStringList{""} << A::Usage << "" << none;
  // An empty word anywhere refuses the whole line, not just that word: the file before it is not
  // loaded either.
  QTest::newRow("empty word after a file") << QStringList{"/a.mp4", ""} << A::Usage << "" << none;
  // "--" makes words into names, but an empty name is still refused.
  QTest::newRow("empty word after --") << QStringList{"--", ""} << A::Usage << "" << none;
  QTest::newRow("address with %00")
      << QStringList{"file:///v/a.mp4%00.txt"} << A::Usage << "" << none;
  // A %00 in any file: address refuses the line, even when a good file comes first.
  QTest::newRow("address with %00 as the second file")
      << QStringList{"/a.mp4", "file:///v/%00"} << A::Usage << "" << none;
  // Outside a file: address, "%00" is three ordinary characters and stays in the name.
  QTest::newRow("not an address: %00 is a name")
      << QStringList{"a%00.mp4"} << A::Run << "/work/a%00.mp4" << none;
}

// Parses each row with /work as the current folder, then checks the action, the file and the
// ignored files.
void tst_CommandLine::wordsAreRead() {
  QFETCH(QStringList, words);
  QFETCH(CommandAction, action);
  QFETCH(QString, file);
  QFETCH(QStringList, ignored);
  const CommandLine command = ParseCommandLine(Words(words), "/work");
  QCOMPARE(command.action, action);
  QCOMPARE(QString::fromStdString(command.file), file);
  QCOMPARE(command.ignored, Words(ignored));
  // The error text is set for Usage and empty for every other action, so every refusal carries a
  // reason.
  QCOMPARE(command.error.empty(), action != CommandAction::Usage);
}

// Rows for LocalPathOfFileUri alone: the word, whether it names a local file, and the path it
// decodes to.
void tst_CommandLine::fileAddresses_data() {
  QTest::addColumn<QByteArray>("word");
  QTest::addColumn<bool>("local");
  QTest::addColumn<QByteArray>("path");
  QTest::newRow("three slashes") << QByteArray("file:///home/u/v.mp4") << true
                                 << QByteArray("/home/u/v.mp4");
  // "localhost" is matched whatever its letter case, and it is dropped from the path.
  QTest::newRow("localhost") << QByteArray("file://LocalHost/v.mp4") << true
                             << QByteArray("/v.mp4");
  // The scheme is matched whatever its letter case, and a single slash after the colon is enough.
  QTest::newRow("one slash") << QByteArray("FILE:/v.mp4") << true << QByteArray("/v.mp4");
  // Valid escapes become their bytes: %25 gives a percent sign, %2F a slash, and %ff a raw byte
  // kept even though it is not UTF-8. An invalid escape such as %zz is left as written.
  QTest::newRow("escapes, bytes kept")
      << QByteArray("file:///a%25b%ff%2Fc%zz") << true << QByteArray("/a%b\xff/c%zz");
  // Everything from # on is dropped from the path.
  QTest::newRow("fragment dropped")
      << QByteArray("file:///a.mp4#t=3") << true << QByteArray("/a.mp4");
  QTest::newRow("another machine") << QByteArray("file://host/a.mp4") << false << QByteArray();
  // The host must be localhost exactly; a host that merely begins with it is another machine.
  QTest::newRow("localhost as a prefix")
      << QByteArray("file://localhostx/a.mp4") << false << QByteArray();
  QTest::newRow("no path") << QByteArray("file://") << false << QByteArray();
  QTest::newRow("a zero byte") << QByteArray("file:///v/a%00b.mp4") << false << QByteArray();
  // The scheme must open the word; "file:" later in a path does not make an address.
  QTest::newRow("not an address") << QByteArray("/file:/a.mp4") << false << QByteArray();
}

// The path is compared only for local rows; for the others, what the output string holds is not
// checked.
void tst_CommandLine::fileAddresses() {
  QFETCH(QByteArray, word);
  QFETCH(bool, local);
  QFETCH(QByteArray, path);
  std::string got;
  QCOMPARE(LocalPathOfFileUri(word.toStdString(), got), local);
  if (local) QCOMPARE(QByteArray::fromStdString(got), path);
}

// Each row gives the words and how many of them, counted from the start, are handed to Qt.
void tst_CommandLine::qtReadsOnlyTheWordsBeforeTheEndOfOptions_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<int>("qtWords");
  QTest::newRow("nothing") << QStringList{} << 0;
  QTest::newRow("no --: all") << QStringList{"-reverse", "/a.mp4"} << 2;
  QTest::newRow("before -- only") << QStringList{"-platform", "offscreen", "--", "-reverse"} << 2;
  // When "--" comes first, Qt is given no words at all.
  QTest::newRow("-- first") << QStringList{"--", "-reverse"} << 0;
  // Only the first "--" ends the options. The second is a file name, and Qt sees none of the
  // words.
  QTest::newRow("a second -- is a file") << QStringList{"--", "--", "-reverse"} << 0;
  QTest::newRow("-- as an option's value")
      << QStringList{"-style", "--", "-reverse"} << 3;  // Qt takes it as the style too
}

// qtWords is a count of leading words, so it is compared as std::size_t.
void tst_CommandLine::qtReadsOnlyTheWordsBeforeTheEndOfOptions() {
  QFETCH(QStringList, words);
  QFETCH(int, qtWords);
  QCOMPARE(ParseCommandLine(Words(words), "/work").qtWords, std::size_t(qtWords));
}

// Each row gives the status FinishCommand returns and the start of what it writes to standard
// output and to standard error. Help and version give 0, refusals give 2, and the rows that name
// files give -1.
void tst_CommandLine::finishPrintsWhereItShould_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: velmora"
                        << "";
  QTest::newRow("version") << QStringList{"--version"} << 0
                           << QStringLiteral("Velmora %1\n").arg(kVersion) << "";
  QTest::newRow("unknown") << QStringList{"--bogus"} << 2 << ""
                           << "velmora: unknown option '--bogus'\nUsage: velmora";
  QTest::newRow("empty word") << QStringList{""} << 2 << ""
                              << "velmora: an empty word names no file\nUsage: velmora";
  // The zero-byte message quotes the word as it was typed, with the escape still in it.
  QTest::newRow("zero byte") << QStringList{"file:///a%00"} << 2 << ""
                             << "velmora: a file name holds no zero byte: 'file:///a%00'\n";
  QTest::newRow("one file") << QStringList{"/a.mp4"} << -1 << ""
                            << "";
  // Two files still give -1, and the file not loaded is named on standard error.
  QTest::newRow("two files") << QStringList{"/a.mp4", "/b.mp4"} << -1 << ""
                             << "velmora: only one file is loaded, /a.mp4; not loaded: /b.mp4\n";
}

// Each stream is checked twice: its text must begin with the expected part, and it must be empty
// exactly when that part is empty. So a stray message on a stream that should stay silent fails
// the test.
void tst_CommandLine::finishPrintsWhereItShould() {
  QFETCH(QStringList, words);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);
  std::ostringstream o, e;
  QCOMPARE(FinishCommand(ParseCommandLine(Words(words), "/"), o, e), status);
  QVERIFY2(QString::fromStdString(o.str()).startsWith(out), o.str().c_str());
  QCOMPARE(o.str().empty(), out.isEmpty());
  QVERIFY2(QString::fromStdString(e.str()).startsWith(err), e.str().c_str());
  QCOMPARE(e.str().empty(), err.isEmpty());
}

// Runs the real program in a temporary folder, with a clip whose name holds a space, and reads its
// merged output.
void tst_CommandLine::programLoadsTheFileItIsGiven() {
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("a clip.mp4"));
  QVERIFY(velmora::test::MakeStandardClip(clip));
  ClientFixture client;
  client.useRealClient();
  QProcess program;
  QProcessEnvironment env = ProgramEnvironment();
  // Replaces the rules set by ProgramEnvironment: it keeps the startup category and adds the
  // client category, whose lines the count below reads.
  env.insert("QT_LOGGING_RULES", "velmora.startup.debug=true;velmora.client.debug=true");
  program.setProcessEnvironment(env);
  // Standard error is merged in, so the note about other.mp4 arrives in the same log as the debug
  // lines.
  program.setProcessChannelMode(QProcess::MergedChannels);
  // The program runs in the clip's folder, so "a clip.mp4" resolves to the full path checked
  // below.
  program.setWorkingDirectory(dir.path());
  // A relative name and a second file, which is named on standard error.
  program.start(QStringLiteral(VELMORA_PROGRAM),
                {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                 QStringLiteral("a clip.mp4"), QStringLiteral("other.mp4")});
  QVERIFY(program.waitForStarted());
  QByteArray log;
  // The loop stops once the line is seen, or when no output comes for 60 s or the program has
  // ended. The checks below then print the log read so far.
  while (!log.contains("command line file") && program.waitForReadyRead(60000))
    log += program.readAll();
  QVERIFY2(log.contains("command line file loaded: " + clip.toUtf8()), log.constData());
  QVERIFY2(log.contains("not loaded: " + dir.filePath(QStringLiteral("other.mp4")).toUtf8()),
           log.constData());
  // The load probed the file and rendered its preview, both successfully.
  int successfulRuns = 0;
  // Counts the lines that name the clip and carry "| success"; at least two are required, one for
  // the probe and one for the preview.
  for (const QByteArray& line : log.split('\n'))
    if (line.contains(clip.toUtf8()) && line.contains("| success")) ++successfulRuns;
  QVERIFY2(successfulRuns >= 2, log.constData());
  // SIGTERM must end the program normally, with status 0.
  QCOMPARE(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
}

// Each row gives the words, the exit status and the start of each stream; an empty part means
// nothing may be written there.
void tst_CommandLine::programAnswersWithoutStarting_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("out");
  QTest::addColumn<QByteArray>("err");
  QTest::newRow("--version") << QStringList{"--version"} << 0
                             << QByteArray("Velmora ") + kVersion + "\n"
                             << QByteArray();
  // --help before a file still only prints the help.
  QTest::newRow("--help") << QStringList{"--help", "/a.mp4"} << 0 << QByteArray("Usage: velmora")
                          << QByteArray();
  // An unknown option after a file is still refused, with status 2.
  QTest::newRow("unknown option") << QStringList{"/a.mp4", "--frobnicate"} << 2 << QByteArray()
                                  << QByteArray("velmora: unknown option '--frobnicate'\nUsage: ");
  QTest::newRow("empty word") << QStringList{""} << 2 << QByteArray()
                              << QByteArray("velmora: an empty word names no file\nUsage: ");
}

// The program is started with every display variable removed, so each of these answers must be
// given and the program ended before anything needs a display.
void tst_CommandLine::programAnswersWithoutStarting() {
  QFETCH(QStringList, words);
  QFETCH(int, status);
  QFETCH(QByteArray, out);
  QFETCH(QByteArray, err);
  ClientFixture client;  // a client that would answer, were it asked
  QProcess program;
  // No display at all: the answer needs none.
  QProcessEnvironment env = ProgramEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(VELMORA_PROGRAM), words);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), status);
  const QByteArray stdOut = program.readAllStandardOutput();
  const QByteArray stdErr = program.readAllStandardError();
  QVERIFY2(stdOut.startsWith(out) && stdOut.isEmpty() == out.isEmpty(), stdOut.constData());
  QVERIFY2(stdErr.startsWith(err) && stdErr.isEmpty() == err.isEmpty(), stdErr.constData());
  // The fixture records no run, so none of these answers started a client.
  QVERIFY(client.runs().isEmpty());
}

void tst_CommandLine::programGivesQtNothingAfterTheEndOfOptions() {
  // A clip named like Qt's option: the program loads it, and Qt does not
  // lay the window out right to left.
  QTemporaryDir dir;
  // The clip is made under an ordinary name and then renamed to "-reverse", Qt's option for a
  // right-to-left layout.
  const QString clip = dir.filePath(QStringLiteral("-reverse"));
  QVERIFY(velmora::test::MakeStandardClip(dir.filePath(QStringLiteral("clip.mp4"))));
  QVERIFY(QFile::rename(dir.filePath(QStringLiteral("clip.mp4")), clip));
  ClientFixture client;
  client.useRealClient();
  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment());
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.setWorkingDirectory(dir.path());
  // "--" follows Qt's own option, so "-reverse" must reach the program as a relative file name in
  // the working folder.
  program.start(QStringLiteral(VELMORA_PROGRAM),
                {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--"),
                 QStringLiteral("-reverse")});
  QVERIFY(program.waitForStarted());
  QByteArray log;
  while (!log.contains("command line file") && program.waitForReadyRead(60000))
    log += program.readAll();
  // The startup log names the window's direction; "left to right" shows that Qt did not take
  // -reverse.
  QVERIFY2(log.contains("main window shown, left to right"), log.constData());
  QVERIFY2(log.contains("command line file loaded: " + clip.toUtf8()), log.constData());
  QCOMPARE(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
