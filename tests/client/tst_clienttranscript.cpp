// What "Show Details..." shows of a client run: the words as a line for a
// terminal, and the output as printed (its end, when it is long).

#include <QtTest>

#include "client/ClientRunner.h"
#include "client/ClientTranscript.h"
#include "client/ShellQuote.h"
#include "support/ClientFixture.h"
#include "support/FaultyProcessApi.h"

using namespace velmora;
using velmora::test::ClientFixture;

// Checks three pieces of the client's run record: ShellQuoted and ShellCommandLine, which turn a
// program and its words into one shell line; ClientTranscript, which counts every output byte but
// keeps only a bounded tail; and ClientRunner, which leaves the run's transcript on the
// ClientFailure it fills. The quoting rows pin the exact text, and a real bash run proves the line
// parses back to the same words. The tail test calls begin() and then feeds output in 512-byte
// pieces. The runner test reuses one ClientRun and one ClientFailure through a failing run, a
// succeeding run, a missing client and a pipe fault, in that order, so each step sees the state
// the previous one left.
class tst_ClientTranscript : public QObject {
  Q_OBJECT

 private slots:
  void wordsAreQuotedForTheShell_data();
  void wordsAreQuotedForTheShell();
  void theShellReadsTheLineBackWordForWord();
  void longOutputKeepsItsEndAndSaysSo_data();
  void longOutputKeepsItsEndAndSaysSo();
  void theRunnerHandsTheRunToItsFailure();
};

void tst_ClientTranscript::wordsAreQuotedForTheShell_data() {
  QTest::addColumn<QByteArray>("word");
  QTest::addColumn<QByteArray>("quoted");
  // Words made only of characters the shell reads literally come back unchanged, without quotes.
  QTest::newRow("plain option") << QByteArray("-i") << QByteArray("-i");
  QTest::newRow("path") << QByteArray("/v/clip_1.mp4") << QByteArray("/v/clip_1.mp4");
  QTest::newRow("filter with = and ,")
      << QByteArray("eq=contrast=1.5,unsharp") << QByteArray("'eq=contrast=1.5,unsharp'");
  QTest::newRow("space") << QByteArray("/v/a b.mp4") << QByteArray("'/v/a b.mp4'");
  // Inside single quotes a quote cannot be escaped, so the quoting closes, adds an escaped quote
  // and reopens.
  QTest::newRow("single quote") << QByteArray("it's.mp4") << QByteArray("'it'\\''s.mp4'");
  QTest::newRow("double quote and $")
      << QByteArray("a\"$HOME`x`.mp4") << QByteArray("'a\"$HOME`x`.mp4'");
  // No "--" or other guard is added; a leading dash is quoted only because of the space.
  QTest::newRow("leading dash kept as it is") << QByteArray("-rf x") << QByteArray("'-rf x'");
  QTest::newRow("non-ASCII") << QByteArray("/v/caf\xc3\xa9.mp4")
                             << QByteArray("'/v/caf\xc3\xa9.mp4'");
  // An empty word becomes two quotes, so the shell still sees an argument rather than dropping it.
  QTest::newRow("empty") << QByteArray() << QByteArray("''");
  QTest::newRow("glob and tilde") << QByteArray("~/*.mp4") << QByteArray("'~/*.mp4'");
  // A line break switches to the $'...' form, where the break becomes a hex escape and the quote
  // and backslash are escaped with backslashes.
  QTest::newRow("line break") << QByteArray("a\nb'\\") << QByteArray("$'a\\x0ab\\'\\\\'");
  // Direction controls would show "clip\u202Evom.mp4" as "clip4pm.mov".
  QTest::newRow("right-to-left override")
      << QByteArray("/v/clip\xe2\x80\xaevom.mp4") << QByteArray("$'/v/clip\\xe2\\x80\\xaevom.mp4'");
  QTest::newRow("embedding and pop") << QByteArray(
                                            "\xe2\x80\xab"
                                            "a\xe2\x80\xac")
                                     << QByteArray("$'\\xe2\\x80\\xaba\\xe2\\x80\\xac'");
  QTest::newRow("isolates, first and last") << QByteArray("\xe2\x81\xa6x\xe2\x81\xa9")
                                            << QByteArray("$'\\xe2\\x81\\xa6x\\xe2\\x81\\xa9'");
  QTest::newRow("marks") << QByteArray("a\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c")
                         << QByteArray("$'a\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c'");
  QTest::newRow("line and paragraph separators")
      << QByteArray(
             "a\xe2\x80\xa8"
             "b\xe2\x80\xa9")
      << QByteArray("$'a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9'");
  // Once a word needs the $'...' form, its single quote is written as \' instead of the
  // close-escape-reopen form.
  QTest::newRow("override beside a quote")
      << QByteArray("it's\xe2\x80\xae") << QByteArray("$'it\\'s\\xe2\\x80\\xae'");
  // Neighbours of the controls are letters and spaces like any other.
  QTest::newRow("narrow no-break space and word joiner") << QByteArray(
                                                                "a\xe2\x80\xaf"
                                                                "b\xe2\x81\xa0")
                                                         << QByteArray(
                                                                "'a\xe2\x80\xaf"
                                                                "b\xe2\x81\xa0'");
  QTest::newRow("Arabic letters") << QByteArray("\xd8\x9b\xd9\x9c")
                                  << QByteArray("'\xd8\x9b\xd9\x9c'");
  // A multibyte sequence left incomplete at the end does not trigger the $'...' form and stays
  // inside plain single quotes.
  QTest::newRow("cut short at the end") << QByteArray("a\xe2\x80") << QByteArray("'a\xe2\x80'");
}

void tst_ClientTranscript::wordsAreQuotedForTheShell() {
  QFETCH(QByteArray, word);
  QFETCH(QByteArray, quoted);
  // ShellQuoted works on std::string, so each row's bytes pass through toStdString and back
  // unchanged.
  QCOMPARE(QByteArray::fromStdString(ShellQuoted(word.toStdString())), quoted);
}

void tst_ClientTranscript::theShellReadsTheLineBackWordForWord() {
  const std::vector<std::string> words{"-i",
                                       "/v/a b.mp4",
                                       "it's",
                                       "a\"$HOME`id`;|&",
                                       "-rf x",
                                       "caf\xc3\xa9",
                                       "",
                                       "~/*",
                                       "tab\there",
                                       "line\nbreak",
                                       "back\\slash",
                                       "\x7f\x01",
                                       "clip\xe2\x80\xaevom.mp4",
                                       "\xe2\x81\xa7it's\xe2\x81\xa9\xe2\x80\x8f",
                                       "\xd8\x9c\xe2\x80\xa8\xe2\x80\xa9",
                                       "eq=contrast=1.5,unsharp=5:5:1"};
  const std::string line = ShellCommandLine("printf", words);
  QProcess bash;
  // printf '%s\0' WORDS..., read back byte for byte.
  bash.start(
      QStringLiteral("bash"),
      {QStringLiteral("-c"), QString::fromUtf8(line.substr(0, 6) + " '%s\\0' " + line.substr(7))});
  QVERIFY(bash.waitForFinished(60000));
  QCOMPARE(bash.exitCode(), 0);
  QByteArray expected;
  // Each word, including the empty one, contributes its bytes and one zero byte, so any split,
  // merge or changed byte shows up as a mismatch.
  for (const std::string& w : words) expected += QByteArray::fromStdString(w) + '\0';
  QCOMPARE(bash.readAllStandardOutput(), expected);
}

void tst_ClientTranscript::longOutputKeepsItsEndAndSaysSo_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("cut");
  // Converted to int so the rows can carry sizes around the keep limit.
  const int kept = static_cast<int>(ClientTranscript::kKeptBytes);
  QTest::newRow("short") << 100 << false;
  QTest::newRow("exactly what is kept") << kept << false;
  // The first size that forces a cut, so an off-by-one at the limit fails here.
  QTest::newRow("one byte more") << kept + 1 << true;
  QTest::newRow("megabytes") << 5 * 1024 * 1024 + 7 << true;
}

void tst_ClientTranscript::longOutputKeepsItsEndAndSaysSo() {
  QFETCH(int, size);
  QFETCH(bool, cut);
  // Two-byte characters, so that a cut may fall inside one; a zero byte kept.
  QByteArray output;
  output += QByteArray("first\0line\n", 11);
  while (output.size() < size - 4) output += "\xc3\xa9";
  output += "END\n";
  output = output.right(size);
  ClientTranscript t;
  QVERIFY(!t.recorded());
  QVERIFY(t.details().empty());
  t.begin("/c/client.exe", {"-i", "a b.mp4"});
  // Pieces of 512 bytes, the last one shorter, so the tail is built over many append calls.
  for (qsizetype from = 0; from < output.size(); from += 512)
    t.append(output.constData() + from,
             static_cast<std::size_t>(qMin<qsizetype>(512, output.size() - from)));
  QCOMPARE(t.totalBytes(), std::uint64_t(size));
  const QByteArray kept = QByteArray::fromStdString(t.keptOutput());
  QVERIFY(output.endsWith(kept));
  QVERIFY(kept.size() <= qsizetype(ClientTranscript::kKeptBytes));
  // When output is cut, at most 3 bytes may be lost beyond the limit, enough to skip continuation
  // bytes so the kept text starts on a character.
  QVERIFY(kept.size() >= qsizetype(ClientTranscript::kKeptBytes) - 3 || !cut);
  QVERIFY((static_cast<unsigned char>(kept.front()) & 0xC0) != 0x80);  // a whole character
  if (!cut) QCOMPARE(kept, output);
  const QByteArray details = QByteArray::fromStdString(t.details());
  QVERIFY(details.startsWith("The client's command line:\n/c/client.exe -i 'a b.mp4'\n\n"));
  // The size note appears only when something was cut, and it names the full byte count.
  QCOMPARE(details.contains("(the last 256 KiB of " + QByteArray::number(size) + " bytes)"), cut);
  QVERIFY(details.endsWith(":\n" + kept));

  // A new run forgets the last.
  t.begin("x", {});
  QCOMPARE(t.totalBytes(), std::uint64_t(0));
  QCOMPARE(QByteArray::fromStdString(t.details()),
           QByteArray("The client's command line:\nx\n\nWhat it printed:\n"));
}

void tst_ClientTranscript::theRunnerHandsTheRunToItsFailure() {
  ClientFixture client;
  client.setScript(
      "--- run 1\nprint one\\0two\\n\ndrain\neprint Conversion failed!\\n\nexit 1\n"
      "--- run 2\nprint fine\\n\n");
  ClientRun run;
  run.prefix = "09";
  run.args = {Opt("-i"), FileArg("it's here.mp4")};
  // Run 1 ends with exit 1, so this check fails and ClientRunner returns false.
  run.onEnd = [](const ClientExit& exit) { return exit.normalZero(); };
  ClientFailure failure;
  QVERIFY(!ClientRunner(run, failure));
  const ClientTranscript& failed = failure.transcript();
  QCOMPARE(QByteArray::fromStdString(failed.keptOutput()),
           QByteArray("one\0two\nConversion failed!\n", 27));
  QVERIFY2(QByteArray::fromStdString(failed.details()).contains(" -i 'it'\\''s here.mp4'\n"),
           failed.details().c_str());

  // A run that succeeds leaves its own, for a failure found after it (the
  // output could not be put in place); a failure made anew has none.
  QVERIFY(ClientRunner(run, failure));
  QCOMPARE(QByteArray::fromStdString(failure.transcript().keptOutput()), QByteArray("fine\n"));
  // after() carries the earlier run's transcript onto the new failure.
  const ClientFailure placed = ClientFailure::WriteError("not placed").after(failure);
  QCOMPARE(QByteArray::fromStdString(placed.transcript().keptOutput()), QByteArray("fine\n"));
  QVERIFY(!ClientFailure::WriteError("not placed").transcript().recorded());

  // A client that cannot start: the line shows what could not run.
  client.removeClient();
  QVERIFY(!ClientRunner(run, failure));
  // Both the missing-client and pipe cases give text starting with "09" and differ in the digit
  // after it.
  QCOMPARE(QByteArray::fromStdString(failure.text()), QByteArray("092"));
  // The attempt was recorded even though nothing was printed, so the details can name the path
  // that failed to run.
  QVERIFY(failure.transcript().recorded());
  QCOMPARE(failure.transcript().totalBytes(), std::uint64_t(0));
  QVERIFY(QByteArray::fromStdString(failure.transcript().details())
              .contains(client.clientPath().toUtf8()));

  // No pipe: nothing was tried, so there is nothing to show.
  velmora::test::FaultyProcessApi api(velmora::test::FaultyProcessApi::Step::Pipe);
  // The runner uses this process API, which fails at the pipe step, so begin is never reached and
  // nothing is recorded.
  run.api = &api;
  QVERIFY(!ClientRunner(run, failure));
  QCOMPARE(QByteArray::fromStdString(failure.text()), QByteArray("091"));
  QVERIFY(!failure.transcript().recorded());
}

QTEST_GUILESS_MAIN(tst_ClientTranscript)
#include "tst_clienttranscript.moc"
