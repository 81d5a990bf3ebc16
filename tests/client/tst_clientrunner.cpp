// The client runner against the scripted fake client (real processes and
// pipes) and against a process layer with no process (exact step order).

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <numeric>
#include <stdexcept>

#include "client/CheckClient.h"
#include "client/ClientRunner.h"
#include "client/ProbeMedia.h"
#include "support/ClientFixture.h"
#include "support/FaultyProcessApi.h"
#include "support/MediaClips.h"

using namespace velmora;
using velmora::test::ClientFixture;
using velmora::test::FaultyProcessApi;
using velmora::test::ScriptedProcessApi;

namespace {

struct Collected {
  std::vector<std::string> chunks;
  std::vector<std::string> windows;
};

// A run that collects every chunk and window and succeeds at the end.
ClientRun CollectingRun(Collected& c) {
  ClientRun run;
  run.prefix = "09";
  run.onChunk = [&c](const std::string& chunk, const std::string& window) {
    c.chunks.push_back(chunk);
    c.windows.push_back(window);
    return ChunkVerdict::GoOn;
  };
  run.onEnd = [](const ClientExit&) { return true; };
  return run;
}

using velmora::test::WaitStopped;

// One line from `fd` (without its end), waiting for it generously; empty at
// the end of the input or when none came.
QByteArray ReadLine(int fd, QByteArray& pending) {
  QDeadlineTimer patience(60000);
  while (!pending.contains('\n')) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(patience.remainingTime())) <= 0) return {};
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending.append(buffer, n);
  }
  const qsizetype end = pending.indexOf('\n');
  const QByteArray line = pending.left(end);
  pending.remove(0, end + 1);
  return line;
}

bool WriteAll(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, 60000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Feeds `data` into the named pipe once its reader has opened it.
bool FeedFifo(const QString& fifo, const QByteArray& data) {
  QDeadlineTimer patience(60000);
  int fd;
  while ((fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (errno != ENXIO || patience.hasExpired()) return false;  // ENXIO: no reader yet
    QThread::msleep(1);
  }
  // A reader that goes away must fail the write, not end the test.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const bool written = WriteAll(fd, data);
  sigaction(SIGPIPE, &previous, nullptr);
  close(fd);
  return written;
}

// A session the test starts: a shell with job control that starts a program
// in the background, as a terminal or a launcher does. This process becomes
// the child subreaper meanwhile, so that the program, orphaned by the shell,
// is its to reap; being in another session it does not change what the
// kernel makes of the orphaned group. Ends and reaps everything on every way
// out.
class ShellSession {
 public:
  // Runs `program` with `words` in the background of `bash -c`, with the
  // program's stdin and stdout on pipes of ours; the shell exits when told.
  ShellSession(const QString& program, const QStringList& words) {
    prctl(PR_GET_CHILD_SUBREAPER, &m_subreaper);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int toShell[2], fromProgram[2], toProgram[2];
    if (pipe2(toShell, O_CLOEXEC) != 0 || pipe2(fromProgram, O_CLOEXEC) != 0 ||
        pipe2(toProgram, O_CLOEXEC) != 0)
      return;
    std::vector<QByteArray> argv = {"bash", "-c",
                                    "set -m; \"$0\" \"$@\" <&3 3<&- & exec 3<&-; read -r _; exit 0",
                                    QFile::encodeName(program)};
    for (const QString& w : words) argv.push_back(QFile::encodeName(w));
    std::vector<char*> pointers;
    for (QByteArray& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    m_shell = fork();
    if (m_shell == 0) {
      setsid();
      if (dup2(toShell[0], 0) < 0 || dup2(fromProgram[1], 1) < 0 || dup2(toProgram[0], 3) < 0)
        _exit(127);
      execv("/bin/bash", pointers.data());
      _exit(127);
    }
    close(toShell[0]);
    close(fromProgram[1]);
    close(toProgram[0]);
    m_toShell = toShell[1];
    m_fromProgram = fromProgram[0];
    m_toProgram = toProgram[1];
  }

  ~ShellSession() {
    for (const pid_t pid : {m_client, m_program, m_shell})
      if (pid > 0) kill(pid, SIGKILL);
    // Each one's end hands its children to this process before it can be
    // reaped; one that is not ours (ECHILD) is gone already.
    for (const pid_t pid : {m_shell, m_program, m_client})
      if (pid > 0) waitpid(pid, nullptr, 0);
    // Whatever else is left is this session's, orphaned to this process.
    for (std::vector<pid_t> left; !(left = velmora::test::ChildProcesses()).empty();) {
      for (const pid_t pid : left) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    for (const int fd : {m_toShell, m_fromProgram, m_toProgram})
      if (fd >= 0) close(fd);
    prctl(PR_SET_CHILD_SUBREAPER, m_subreaper);
  }
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  bool started() const { return m_shell > 0 && m_toShell >= 0; }
  QByteArray programSays() { return ReadLine(m_fromProgram, m_pending); }
  bool tellProgram(const QByteArray& line) { return WriteAll(m_toProgram, line + '\n'); }

  // The program and its client, once the client runs.
  bool findProcesses() {
    const std::vector<pid_t> programs = velmora::test::ChildProcessesOf(m_shell);
    if (programs.size() != 1) return false;
    m_program = programs.front();
    const std::vector<pid_t> clients = velmora::test::ChildProcessesOf(m_program);
    if (clients.size() != 1) return false;
    m_client = clients.front();
    return true;
  }
  pid_t program() const { return m_program; }
  pid_t client() const { return m_client; }

  // Lets the shell exit and reaps it; its exit status.
  int exitShell() {
    close(m_toShell);
    m_toShell = -1;
    return Reap(m_shell);
  }
  // Reaps the program (ours since the shell went); its exit status.
  int reapProgram() { return Reap(m_program); }

 private:
  static int Reap(pid_t& pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, 0);
    pid = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int m_subreaper = 0;
  pid_t m_shell = -1;
  pid_t m_program = -1;
  pid_t m_client = -1;
  int m_toShell = -1;
  int m_fromProgram = -1;
  int m_toProgram = -1;
  QByteArray m_pending;
};

std::string Joined(const std::vector<std::string>& parts) {
  return std::accumulate(parts.begin(), parts.end(), std::string());
}

}  // namespace

class tst_ClientRunner : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void outputArrivesInChunksOfAtMost512();
  void nothingIsLostWhenTheClientEndsRightAfterWriting();
  void scriptedOutputArrivesWhole_data();
  void scriptedOutputArrivesWhole();
  void zeroByteKeepsTheRestOfTheChunk();
  void windowIsTrimmedJoinOfPreviousAndThisChunk_data();
  void windowIsTrimmedJoinOfPreviousAndThisChunk();
  void markerAcrossReads_data();
  void markerAcrossReads();
  void stoppingHandlerTerminatesAStillPrintingClient();
  void clientIgnoringTerminateIsKilled();
  void cancelIsSeenAtTheNextCycleAndKeepsTheCode();
  void throwingHandlerStillCleansUp();
  void silenceLimit_data();
  void silenceLimit();
  void silenceLimitWithTheFakeClient_data();
  void silenceLimitWithTheFakeClient();
  void failedStepsGiveTheirDigit_data();
  void failedStepsGiveTheirDigit();
  void clientThatCannotStartGivesDigit2_data();
  void clientThatCannotStartGivesDigit2();
  void successLeavesTheFailureCodeAsPassed();
  void exitStatusReachesTheEndHandler_data();
  void exitStatusReachesTheEndHandler();
  void fileNamesReachTheClientAsOneWord();
  void idleCyclesWaitInsteadOfSpinning();
  void clientDiesWithTheProgram();
  void fakeClientRefusesUnknownCommands();
  void manyRunsLeaveNoDescriptorOrChild();
  void pumpPointsPerUse_data();
  void pumpPointsPerUse();
  void traceRecordsWordsAndEnding();
  void pauseStopsTheClientAndResumeContinuesIt();
  void pausedClientIsContinuedBeforeItIsEnded_data();
  void pausedClientIsContinuedBeforeItIsEnded();
  void pauseIsNoSilence();
  void pausedClientOutlivesTheShellThatStartedTheProgram_data();
  void pausedClientOutlivesTheShellThatStartedTheProgram();

 private:
  ClientFixture* m_client = nullptr;
  int m_fdsBefore = 0;
};

void tst_ClientRunner::init() {
  m_client = new ClientFixture;
  m_fdsBefore = velmora::test::OpenDescriptorCount();
}

void tst_ClientRunner::cleanup() {
  delete m_client;
  m_client = nullptr;
  // Every test leaves no child and no descriptor behind.
  QVERIFY(velmora::test::ChildProcesses().empty());
  QCOMPARE(velmora::test::OpenDescriptorCount(), m_fdsBefore);
}

void tst_ClientRunner::outputArrivesInChunksOfAtMost512() {
  m_client->setScript("burst 5000 a\n");
  Collected c;
  ClientFailure code;
  QVERIFY(ClientRunner(CollectingRun(c), code));
  QVERIFY(c.chunks.size() >= 10);
  for (const std::string& chunk : c.chunks) QVERIFY(chunk.size() <= 512 && !chunk.empty());
  QCOMPARE(Joined(c.chunks), std::string(5000, 'a'));
}

void tst_ClientRunner::nothingIsLostWhenTheClientEndsRightAfterWriting() {
  // Exactly: the peek finds the pipe empty, the client then writes and ends;
  // what it wrote is read before the end handler runs.
  ScriptedProcessApi api({"data:head", "late:tail"});
  Collected c;
  ClientRun run = CollectingRun(c);
  run.api = &api;
  run.onEnd = [&](const ClientExit&) {
    c.chunks.push_back("<end>");
    return true;
  };
  ClientFailure code;
  QVERIFY(ClientRunner(run, code));
  QCOMPARE(c.chunks, (std::vector<std::string>{"head", "tail", "<end>"}));

  // With real pipes: 60 KB fits the pipe, so the client writes it all and
  // ends before the runner has read much of it.
  m_client->setScript("burst 60000 b\nprint END\nexit 0\n");
  for (int round = 0; round < 5; ++round) {
    Collected real;
    QVERIFY(ClientRunner(CollectingRun(real), code));
    QCOMPARE(Joined(real.chunks), std::string(60000, 'b') + "END");
  }
}

// The scripted process layer gives a step as a pipe would: in reads of at
// most 512 bytes, none lost, whatever its length.
void tst_ClientRunner::scriptedOutputArrivesWhole_data() {
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<int>("reads");
  QTest::newRow("short") << QStringList{"data:abc", "end"} << 1;
  QTest::newRow("exactly one read") << QStringList{"data:" + QString(512, 'a'), "end"} << 1;
  QTest::newRow("one byte more than a read")
      << QStringList{"data:" + QString(513, 'b'), "end"} << 2;
  QTest::newRow("long, then another step")
      << QStringList{"data:" + QString(1100, 'c'), "idle", "data:tail", "end"} << 4;
}

void tst_ClientRunner::scriptedOutputArrivesWhole() {
  QFETCH(QStringList, script);
  QFETCH(int, reads);
  std::vector<std::string> steps;
  std::string whole;
  for (const QString& step : script) {
    steps.push_back(step.toStdString());
    if (step.startsWith("data:")) whole += step.mid(5).toStdString();
  }
  ScriptedProcessApi api(steps);
  Collected c;
  ClientRun run = CollectingRun(c);
  run.api = &api;
  ClientFailure code;
  QVERIFY(ClientRunner(run, code));
  QCOMPARE(Joined(c.chunks), whole);
  QCOMPARE(std::count(api.log.begin(), api.log.end(), std::string("read")), reads);
}

void tst_ClientRunner::zeroByteKeepsTheRestOfTheChunk() {
  // What follows a zero byte may be the client's last word: it stays, and
  // the zero byte shows as "?".
  m_client->setScript("print abc\\0def\ndrain\nprint ghi\\0\n");
  Collected c;
  ClientFailure code;
  QVERIFY(ClientRunner(CollectingRun(c), code));
  QCOMPARE(c.chunks, (std::vector<std::string>{"abc?def", "ghi?"}));
  QCOMPARE(c.windows.back(), std::string("abc?defghi?"));
  QCOMPARE(ChunkOf("x\0y", 3), std::string("x?y"));
  QCOMPARE(ChunkOf("\0\0", 2), std::string("??"));
  // The transcript keeps what was printed.
  QCOMPARE(QByteArray::fromStdString(code.transcript().keptOutput()),
           QByteArray("abc\0defghi\0", 11));
}

void tst_ClientRunner::windowIsTrimmedJoinOfPreviousAndThisChunk_data() {
  QTest::addColumn<QByteArray>("previous");
  QTest::addColumn<QByteArray>("chunk");
  QTest::addColumn<QByteArray>("window");
  QTest::newRow("first read has no previous")
      << QByteArray() << QByteArray(" a ") << QByteArray("a");
  QTest::newRow("inner blanks stay")
      << QByteArray("\t x y\n") << QByteArray("z \r\n") << QByteArray("x y\nz");
  QTest::newRow("control characters count as blanks")
      << QByteArray("\x01\x1f") << QByteArray("q\x7f\x20") << QByteArray("q\x7f");
  QTest::newRow("all blank") << QByteArray(" \n") << QByteArray("\t\r") << QByteArray();
}

void tst_ClientRunner::windowIsTrimmedJoinOfPreviousAndThisChunk() {
  QFETCH(QByteArray, previous);
  QFETCH(QByteArray, chunk);
  QFETCH(QByteArray, window);
  QCOMPARE(QByteArray::fromStdString(WindowOf(previous.toStdString(), chunk.toStdString())),
           window);
}

void tst_ClientRunner::markerAcrossReads_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("found");
  QTest::newRow("in one read") << QByteArray("print ffmpeg version 5.1\n") << true;
  QTest::newRow("split over two reads")
      << QByteArray("print junk ffmpeg ver\ndrain\nprint sion 5.1\n") << true;
  QTest::newRow("split after a blank edge")
      << QByteArray("print \\nffmpeg \ndrain\nprint version\\n\n") << true;
  QTest::newRow("over three reads, middle shorter")
      << QByteArray("print ffmpeg v\ndrain\nprint ers\ndrain\nprint ion 5.1\n") << false;
  QTest::newRow("other letter case") << QByteArray("print FFmpeg Version 5.1\n") << false;
  QTest::newRow("nothing at all") << QByteArray("exit 0\n") << false;
}

void tst_ClientRunner::markerAcrossReads() {
  QFETCH(QByteArray, script);
  QFETCH(bool, found);
  m_client->setScript(script);
  ClientFailure code;
  QCOMPARE(CheckClient(code), found);
  QCOMPARE(code.text(), std::string());  // a failed check by output leaves the code empty
}

void tst_ClientRunner::stoppingHandlerTerminatesAStillPrintingClient() {
  // Had the run waited for the hanging client, the check's silence limit
  // would have failed it.
  m_client->setScript("print ffmpeg version 5.1\ndrain\nburst 400 z\nhang\n");
  ClientFailure code;
  QVERIFY(CheckClient(code));
  QVERIFY(velmora::test::ChildProcesses().empty());

  // Exactly: the stopping read is followed by no pump turn, one termination
  // and the clean-up.
  ScriptedProcessApi api({"idle", "data:ffmpeg version 5", "data:more"});
  int pumps = 0;
  ClientRun run;
  run.pump = [&] {
    api.log.push_back("PUMP");
    ++pumps;
  };
  run.api = &api;
  QVERIFY(CheckClient(code, run));
  QCOMPARE(pumps, 1);  // the idle cycle's
  QCOMPARE(api.log.back(), std::string("close"));
  QCOMPARE(api.terminations, 1);
  const auto read = std::find(api.log.begin(), api.log.end(), "read");
  QCOMPARE(std::count(read, api.log.end(), std::string("PUMP")), 0);
}

void tst_ClientRunner::clientIgnoringTerminateIsKilled() {
  m_client->setScript("ignoreterm\nprint ffmpeg version 5.1\nhang\n");
  ClientFailure code;
  QVERIFY(CheckClient(code));
  QVERIFY(velmora::test::ChildProcesses().empty());
}

void tst_ClientRunner::cancelIsSeenAtTheNextCycleAndKeepsTheCode() {
  m_client->setScript("print first\ndrain\nprint second\nhang\n");
  Collected c;
  ClientRun run = CollectingRun(c);
  bool cancel = false;
  int checks = 0;
  run.cancelCheck = [&] {
    ++checks;
    return cancel;
  };
  run.onChunk = [&](const std::string& chunk, const std::string&) {
    c.chunks.push_back(chunk);
    cancel = true;  // as if the Cancel button was pressed during this read's pump
    return ChunkVerdict::MarkSuccess;
  };
  ClientFailure code = ClientFailure::ClientError("kept");
  QVERIFY(ClientRunner(run, code));  // the success flag as it stood
  QCOMPARE(code.text(), std::string("kept"));
  QCOMPARE(c.chunks.size(), size_t(1));  // the very next cycle stopped it
  QVERIFY(velmora::test::ChildProcesses().empty());

  // With the process-less layer: one termination, before the next peek.
  ScriptedProcessApi api({"data:x", "data:y", "end"});
  run.api = &api;
  cancel = false;
  c.chunks.clear();
  QVERIFY(ClientRunner(run, code));
  QCOMPARE(api.terminations, 1);
  const auto read = std::find(api.log.begin(), api.log.end(), "read");
  QCOMPARE(std::count(read, api.log.end(), std::string("peek")), 0);
}

void tst_ClientRunner::throwingHandlerStillCleansUp() {
  m_client->setScript("print boom\nhang\n");
  ClientRun run;
  run.prefix = "09";
  run.onChunk = [](const std::string&, const std::string&) -> ChunkVerdict {
    throw std::runtime_error("handler failed");
  };
  ClientFailure code = ClientFailure::ClientError("as passed");
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, ClientRunner(run, code));
  QCOMPARE(code.text(), std::string("as passed"));
  QVERIFY(velmora::test::ChildProcesses().empty());

  // The same from the end handler, on the exact layer: every descriptor closed.
  ScriptedProcessApi api({"end"});
  run.api = &api;
  run.onChunk = nullptr;
  run.onEnd = [](const ClientExit&) -> bool { throw std::runtime_error("end failed"); };
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, ClientRunner(run, code));
  QCOMPARE(api.closes, 2);
}

void tst_ClientRunner::silenceLimit_data() {
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<int>("limitMs");
  QTest::addColumn<int>("idleWaitMs");
  QTest::addColumn<bool>("pidfd");
  QTest::addColumn<bool>("cutOff");
  QTest::addColumn<QStringList>("chunks");
  QTest::addColumn<QList<int>>("waits");  // the timeout of each idle wait
  QTest::newRow("silent from the start for the limit")
      << QStringList{"silent:1000", "data:late"} << 1000 << 0 << true << true << QStringList()
      << QList<int>{1000};
  QTest::newRow("silent one short of the limit, then ends")
      << QStringList{"silent:999", "end"} << 1000 << 0 << true << false << QStringList()
      << QList<int>{1000};
  QTest::newRow("printing starts the count again")
      << QStringList{"silent:900", "data:a", "silent:900", "data:b", "silent:900", "end"} << 1000
      << 0 << true << false << QStringList{"a", "b"} << QList<int>{1000, 1000, 1000};
  QTest::newRow("silent for the limit after printing")
      << QStringList{"data:a", "silent:1000", "data:late"} << 1000 << 0 << true << true
      << QStringList{"a"} << QList<int>{1000};
  QTest::newRow("quiet spells without output add up")
      << QStringList{"silent:300", "silent:200", "silent:800", "end"} << 1000 << 0 << true << true
      << QStringList() << QList<int>{1000, 700, 500};
  QTest::newRow("no limit: a wait without deadline")
      << QStringList{"silent:5000000", "data:a", "end"} << 0 << 0 << true << false
      << QStringList{"a"} << QList<int>{-1};
  QTest::newRow("bounded waits when asked for")
      << QStringList{"silent:25", "end"} << 0 << 10 << true << false << QStringList()
      << QList<int>{10, 10, 10};
  QTest::newRow("bound and limit: the sooner") << QStringList{"silent:100"} << 15 << 10 << true
                                               << true << QStringList() << QList<int>{10, 5};
  QTest::newRow("no pidfd: bounded, so that the end is seen")
      << QStringList{"silent:25", "end"} << 0 << 0 << false << false << QStringList()
      << QList<int>{10, 10, 10};
}

void tst_ClientRunner::silenceLimit() {
  QFETCH(QStringList, script);
  QFETCH(int, limitMs);
  QFETCH(int, idleWaitMs);
  QFETCH(bool, pidfd);
  QFETCH(bool, cutOff);
  QFETCH(QStringList, chunks);
  QFETCH(QList<int>, waits);
  std::vector<std::string> steps;
  for (const QString& step : script) steps.push_back(step.toStdString());
  ScriptedProcessApi api(steps);
  api.withPidfd = pidfd;
  Collected c;
  ClientRun run = CollectingRun(c);
  run.api = &api;
  run.timeLimitMs = limitMs;
  run.idleWaitMs = idleWaitMs;
  ClientFailure code = ClientFailure::ClientError("as passed");
  QCOMPARE(ClientRunner(run, code), !cutOff);
  QCOMPARE(code.text(), cutOff ? std::string(kNoAnswer) : std::string("as passed"));
  QCOMPARE(api.terminations, cutOff ? 1 : 0);
  QStringList seen;
  for (const std::string& chunk : c.chunks) seen << QString::fromStdString(chunk);
  QCOMPARE(seen, chunks);
  QCOMPARE(QList<int>(api.waitTimeouts.begin(), api.waitTimeouts.end()), waits);
}

void tst_ClientRunner::silenceLimitWithTheFakeClient_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<int>("limitMs");
  QTest::addColumn<QByteArray>("output");
  // Gaps of 50 ms under a limit of 1.5 s hold on a busy machine too.
  QByteArray steady;
  for (int i = 0; i < 40; ++i) steady += "print .\nsleep 50\n";
  QTest::newRow("prints every 50 ms for 2 s, limit 1.5 s") << steady << 1500 << QByteArray(40, '.');
  QTest::newRow("prints, then waits for input for ever")
      << QByteArray("print waiting for input\nhang\n") << 300 << QByteArray("waiting for input");
}

void tst_ClientRunner::silenceLimitWithTheFakeClient() {
  QFETCH(QByteArray, script);
  QFETCH(int, limitMs);
  QFETCH(QByteArray, output);
  const bool cutOff = script.contains("hang");
  m_client->setScript(script);
  Collected c;
  ClientRun run = CollectingRun(c);
  run.timeLimitMs = limitMs;
  ClientFailure code;
  QCOMPARE(ClientRunner(run, code), !cutOff);
  QCOMPARE(code.text(), cutOff ? std::string(kNoAnswer) : std::string());
  QCOMPARE(QByteArray::fromStdString(Joined(c.chunks)), output);
  QVERIFY(velmora::test::ChildProcesses().empty());
}

void tst_ClientRunner::failedStepsGiveTheirDigit_data() {
  QTest::addColumn<int>("step");
  QTest::addColumn<QString>("prefix");
  QTest::addColumn<QString>("code");
  using S = FaultyProcessApi::Step;
  const QStringList prefixes{"00", "01", "02", "03"};
  for (const QString& prefix : prefixes) {
    QTest::addRow("pipe %s", qPrintable(prefix)) << int(S::Pipe) << prefix << prefix + "1";
    QTest::addRow("start %s", qPrintable(prefix)) << int(S::Start) << prefix << prefix + "2";
    QTest::addRow("peek %s", qPrintable(prefix)) << int(S::Peek) << prefix << prefix + "3";
    QTest::addRow("read %s", qPrintable(prefix)) << int(S::Read) << prefix << prefix + "4";
  }
}

void tst_ClientRunner::failedStepsGiveTheirDigit() {
  QFETCH(int, step);
  QFETCH(QString, prefix);
  QFETCH(QString, code);
  m_client->setScript("print something\nsleep 50\n");
  FaultyProcessApi api(static_cast<FaultyProcessApi::Step>(step));
  Collected c;
  ClientRun run = CollectingRun(c);
  run.prefix = prefix.toStdString();
  run.api = &api;
  ClientFailure failure;
  QVERIFY(!ClientRunner(run, failure));
  QCOMPARE(QString::fromStdString(failure.text()), code);
}

void tst_ClientRunner::clientThatCannotStartGivesDigit2_data() {
  QTest::addColumn<QString>("what");
  QTest::newRow("missing") << "missing";
  QTest::newRow("a folder") << "folder";
  QTest::newRow("not executable") << "plain file";
}

void tst_ClientRunner::clientThatCannotStartGivesDigit2() {
  QFETCH(QString, what);
  m_client->removeClient();
  if (what == "folder") QVERIFY(QDir().mkpath(m_client->clientPath()));
  if (what == "plain file") {
    QFile f(m_client->clientPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho ffmpeg version\n");
  }
  for (const char* prefix : {"00", "01", "02", "03"}) {
    Collected c;
    ClientRun run = CollectingRun(c);
    run.prefix = prefix;
    ClientFailure code;
    QVERIFY(!ClientRunner(run, code));
    QCOMPARE(code.text(), std::string(prefix) + "2");
  }
}

void tst_ClientRunner::successLeavesTheFailureCodeAsPassed() {
  m_client->setScript("print ffmpeg version 5.1\n");
  ClientFailure code = ClientFailure::ClientError("012");
  QVERIFY(CheckClient(code));
  QCOMPARE(code.text(), std::string("012"));
}

void tst_ClientRunner::exitStatusReachesTheEndHandler_data() {
  QTest::addColumn<QByteArray>("script");
  QTest::addColumn<bool>("exited");
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("signal");
  QTest::newRow("status 0") << QByteArray("print x\nexit 0\n") << true << 0 << 0;
  QTest::newRow("status 1") << QByteArray("print x\nexit 1\n") << true << 1 << 0;
  QTest::newRow("killed by a signal") << QByteArray("print x\nsignal 9\n") << false << 0 << 9;
  QTest::newRow("crashed") << QByteArray("signal 11\n") << false << 0 << 11;
}

void tst_ClientRunner::exitStatusReachesTheEndHandler() {
  QFETCH(QByteArray, script);
  QFETCH(bool, exited);
  QFETCH(int, status);
  QFETCH(int, signal);
  m_client->setScript(script);
  ClientExit seen;
  ClientRun run;
  run.prefix = "09";
  run.onEnd = [&](const ClientExit& e) {
    seen = e;
    return e.normalZero();
  };
  ClientFailure code;
  QCOMPARE(ClientRunner(run, code), exited && status == 0);
  QVERIFY(seen.known);
  QCOMPARE(seen.exited, exited);
  QCOMPARE(seen.status, status);
  QCOMPARE(seen.signal, signal);
}

void tst_ClientRunner::fileNamesReachTheClientAsOneWord() {
  const std::vector<std::string> names = {
      "/tmp/with space.mp4",        "/tmp/quote\"inside.mp4",
      "/tmp/-leading dash.mp4",     "/tmp/\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.mp4",
      "/tmp/$(touch x);`id`|&.mp4", "/tmp/\"\" -y -f null \"/tmp/evil\".mp4"};
  for (const std::string& name : names) {
    m_client->clearRuns();
    ClientFailure code;
    Tffinfo info;
    std::string output;
    ProbeMedia(name, code, info, output);
    const QList<QByteArray> words = m_client->lastRun();
    QCOMPARE(words.size(), 2);
    QCOMPARE(words.at(0), QByteArray("-i"));
    QCOMPARE(words.at(1), QByteArray::fromStdString(name));
  }
  // The one-line rendering still shows the classic quoted form.
  QCOMPARE(ArgumentText(ProbeArguments("/v/a b.mp4")), std::string(" -i \"/v/a b.mp4\""));
}

void tst_ClientRunner::idleCyclesWaitInsteadOfSpinning() {
  // A client that stays quiet for 400 ms: a spinning loop would wait
  // hundreds of thousands of times, a loop bound to 10 ms forty times; one
  // that waits for the client's output or end once or twice, however busy
  // the machine is.
  m_client->setScript("sleep 400\nprint ffmpeg version 5.1\n");
  FaultyProcessApi api(FaultyProcessApi::Step::None);
  ClientFailure code;
  ClientRun onApi;
  onApi.api = &api;
  QVERIFY(CheckClient(code, onApi));
  QVERIFY2(api.waits >= 1 && api.waits <= 3, qPrintable(QString::number(api.waits)));

  // A pump with no wait that handles its events still gets its turns while
  // the client is silent (every 10 ms: dozens, never the thousands of a spin).
  int pumps = 0;
  ClientRun pumped;
  pumped.pump = [&] { ++pumps; };
  QVERIFY(CheckClient(code, pumped));
  QVERIFY2(pumps >= 2 && pumps < 1000, qPrintable(QString::number(pumps)));
}

void tst_ClientRunner::clientDiesWithTheProgram() {
  // The client ignores SIGTERM and its broken pipe; it goes all the same
  // when the program running it is killed outright.
  m_client->setScript("ignoreterm\nprintpid\nhang\n");
  QProcess host;
  host.start(QStringLiteral(VELMORA_RUNNER_HOST), QStringList());
  QVERIFY(host.waitForStarted());
  while (!host.canReadLine()) QVERIFY(host.waitForReadyRead(30000));
  const pid_t client = host.readLine().trimmed().toInt();
  QVERIFY(client > 0);
  const long pidfd = syscall(SYS_pidfd_open, client, 0);
  if (pidfd < 0) QSKIP("no pidfd to watch the client with");

  QCOMPARE(kill(static_cast<pid_t>(host.processId()), SIGKILL), 0);
  QVERIFY(host.waitForFinished(30000));
  pollfd gone{static_cast<int>(pidfd), POLLIN, 0};
  // A generous bound: the client normally goes at once.
  const int ready = poll(&gone, 1, 30000);
  if (ready != 1) kill(client, SIGKILL);  // not to leave it behind for ever
  close(static_cast<int>(pidfd));
  QCOMPARE(ready, 1);
}

void tst_ClientRunner::fakeClientRefusesUnknownCommands() {
  // A misspelt command would otherwise let a test pass for the wrong reason.
  m_client->setScript("print before\nhnag\nprint after\n");
  Collected c;
  ClientRun run = CollectingRun(c);
  ClientExit seen;
  run.onEnd = [&](const ClientExit& exit) {
    seen = exit;
    return true;
  };
  ClientFailure code;
  QVERIFY(ClientRunner(run, code));
  QVERIFY(seen.exited);
  QCOMPARE(seen.status, 99);
  const std::string output = Joined(c.chunks);
  QVERIFY2(output.find("unknown script command: hnag") != std::string::npos, output.c_str());
  QVERIFY(output.find("after") == std::string::npos);
  QVERIFY(m_client->takeScriptErrors().contains("hnag"));
}

void tst_ClientRunner::manyRunsLeaveNoDescriptorOrChild() {
  const int before = velmora::test::OpenDescriptorCount();
  const QList<QByteArray> scripts = {"print ffmpeg version 5.1\nhang\n", "exit 3\n", "burst 3000\n",
                                     "print x\nsignal 15\n"};
  for (int i = 0; i < 200; ++i) {
    m_client->setScript(scripts.at(i % scripts.size()));
    ClientFailure code;
    CheckClient(code);
  }
  QCOMPARE(velmora::test::OpenDescriptorCount(), before);
  QVERIFY(velmora::test::ChildProcesses().empty());
}

void tst_ClientRunner::pumpPointsPerUse_data() {
  QTest::addColumn<unsigned>("points");
  QTest::addColumn<QString>("expected");
  // Script: a read, an idle poll, a read, then the end.
  QTest::newRow("check and conversion: E")
      << unsigned(pump::E)
      << "pipe start peek read chunk PUMP peek ended? wait PUMP peek read chunk PUMP "
         "peek ended? peek end";
  QTest::newRow("probe: D, E without a read")
      << unsigned(pump::D | pump::EWithoutRead)
      << "pipe start peek read PUMP chunk peek ended? wait PUMP peek read PUMP chunk "
         "peek ended? peek end";
  QTest::newRow("preview: all five")
      << unsigned(pump::A | pump::B | pump::C | pump::D | pump::E)
      << "pipe PUMP start PUMP peek PUMP read PUMP chunk PUMP peek PUMP ended? wait PUMP "
         "peek PUMP read PUMP chunk PUMP peek PUMP ended? peek end";
}

void tst_ClientRunner::pumpPointsPerUse() {
  QFETCH(unsigned, points);
  QFETCH(QString, expected);
  ScriptedProcessApi api({"data:one", "idle", "data:two", "end"});
  ClientRun run;
  run.prefix = "09";
  run.api = &api;
  run.pumpAt = points;
  run.pump = [&] { api.log.push_back("PUMP"); };
  run.onChunk = [&](const std::string&, const std::string&) {
    api.log.push_back("chunk");
    return ChunkVerdict::GoOn;
  };
  run.onEnd = [&](const ClientExit&) {
    api.log.push_back("end");
    return true;
  };
  ClientFailure code;
  QVERIFY(ClientRunner(run, code));
  std::string seen;
  for (const std::string& entry : api.log) {
    if (entry == "close") break;
    seen += (seen.empty() ? "" : " ") + entry;
  }
  QCOMPARE(QString::fromStdString(seen), expected);
}

void tst_ClientRunner::traceRecordsWordsAndEnding() {
  std::vector<ClientTrace> traces;
  SetClientTraceHook([&](const ClientTrace& t) { traces.push_back(t); });
  m_client->setScript("print hello\nexit 4\n");
  ClientRun run;
  run.prefix = "01";
  run.args = ProbeArguments("/v/a b.mp4");
  ClientFailure code;
  ClientRunner(run, code);
  m_client->removeClient();
  ClientRunner(run, code);
  SetClientTraceHook(nullptr);

  QCOMPARE(traces.size(), size_t(2));
  QCOMPARE(traces[0].words, (std::vector<std::string>{"-i", "/v/a b.mp4"}));
  QCOMPARE(traces[0].argumentText, std::string(" -i \"/v/a b.mp4\""));
  QCOMPARE(traces[0].ending, std::string("exit 4"));
  QVERIFY(traces[0].seconds >= 0);
  QCOMPARE(traces[1].ending, std::string("failed at step 2"));
  QCOMPARE(traces[1].failureCode, std::string("012"));
}

void tst_ClientRunner::pauseStopsTheClientAndResumeContinuesIt() {
  QByteArray script = "printpid\ndrain\n";
  for (int i = 0; i < 400; ++i) script += "print .\nsleep 5\n";
  m_client->setScript(script);
  ClientControl control;
  QVERIFY(!control.pause());  // no client yet
  ClientRun run;
  run.prefix = "03";
  run.control = &control;
  pid_t pid = 0;
  bool stoppedSeen = false, continuedSeen = false;
  std::string output;
  run.onChunk = [&](const std::string& chunk, const std::string&) {
    if (pid == 0) {
      pid = static_cast<pid_t>(std::stoi(chunk));
      // Paused, the client stops: it prints nothing, and a second pause is none.
      stoppedSeen =
          control.pause() && !control.pause() && control.paused() && WaitStopped(pid, true);
      // Resumed, it goes on.
      continuedSeen = control.resume() && !control.resume() && WaitStopped(pid, false);
      return ChunkVerdict::GoOn;
    }
    output += chunk;
    return ChunkVerdict::GoOn;
  };
  run.onEnd = [](const ClientExit& exit) { return exit.normalZero(); };
  ClientFailure code;
  QVERIFY(ClientRunner(run, code));
  QVERIFY(stoppedSeen);
  QVERIFY(continuedSeen);
  QCOMPARE(QByteArray::fromStdString(output), QByteArray(400, '.'));
  QVERIFY(!control.attached());
  QVERIFY(!control.pause());  // the run is over
}

void tst_ClientRunner::pausedClientIsContinuedBeforeItIsEnded_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("cancel") << "cancel";
  QTest::newRow("a handler throws") << "throw";
  QTest::newRow("the output stops the run") << "stop";
}

void tst_ClientRunner::pausedClientIsContinuedBeforeItIsEnded() {
  QFETCH(QString, how);
  std::vector<ClientTrace> traces;
  SetClientTraceHook([&](const ClientTrace& t) { traces.push_back(t); });
  // A client that prints on and on: paused, then ended while paused.
  QByteArray script = "printpid\ndrain\n";
  for (int i = 0; i < 2000; ++i) script += "print .\nsleep 5\n";
  m_client->setScript(script);
  ClientControl control;
  ClientRun run;
  run.prefix = "03";
  run.control = &control;
  bool cancel = false;
  run.cancelCheck = [&] { return cancel; };
  int chunks = 0;
  bool stopped = false;
  run.onChunk = [&](const std::string& chunk, const std::string&) {
    if (++chunks == 1) {
      stopped = control.pause() && WaitStopped(static_cast<pid_t>(std::stoi(chunk)), true);
      if (how == "throw") throw std::runtime_error("handler failed");
      if (how == "stop") return ChunkVerdict::StopFailure;
      cancel = true;
    }
    return ChunkVerdict::GoOn;
  };
  ClientFailure code;
  if (how == "throw")
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ClientRunner(run, code));
  else
    QVERIFY(!ClientRunner(run, code));
  SetClientTraceHook(nullptr);
  QVERIFY(stopped);
  QVERIFY(!control.paused());
  QVERIFY(!control.attached());
  QVERIFY(velmora::test::ChildProcesses().empty());
  // Continued first, it took the termination signal itself: a stopped one
  // would have been killed only after the grace time. (A run its output
  // stopped names that as its ending.)
  QCOMPARE(traces.size(), size_t(1));
  if (how != "stop")
    QVERIFY2(QString::fromStdString(traces[0].ending).endsWith(QStringLiteral("signal 15")),
             traces[0].ending.c_str());

  // Exactly, on the process-less layer: continue, then terminate.
  ScriptedProcessApi api({"data:1", "data:2", "end"});
  run.api = &api;
  chunks = 0;
  cancel = false;
  run.onChunk = [&](const std::string&, const std::string&) {
    if (++chunks == 1) {
      control.pause();
      if (how == "throw") throw std::runtime_error("handler failed");
      if (how == "stop") return ChunkVerdict::StopFailure;
      cancel = true;
    }
    return ChunkVerdict::GoOn;
  };
  if (how == "throw")
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ClientRunner(run, code));
  else
    ClientRunner(run, code);
  std::string order;
  for (const std::string& entry : api.log)
    if (entry == "stop" || entry == "continue" || entry == "terminate") order += entry + " ";
  QCOMPARE(QString::fromStdString(order), QStringLiteral("stop continue terminate "));
}

void tst_ClientRunner::pauseIsNoSilence() {
  // Silent for 5 s under a limit of 1 s, but paused for 4.5 s of it.
  ScriptedProcessApi api({"data:a", "silent:5000", "end"});
  ClientControl control;
  Collected c;
  ClientRun run = CollectingRun(c);
  run.api = &api;
  run.timeLimitMs = 1000;
  run.control = &control;
  std::int64_t pausedAt = 0;
  run.onChunk = [&](const std::string&, const std::string&) {
    control.pause();
    pausedAt = api.clockMs;
    return ChunkVerdict::GoOn;
  };
  run.pumpAt = pump::E;
  run.pump = [&] {
    if (control.paused() && api.clockMs - pausedAt >= 4500) control.resume();
  };
  ClientFailure code = ClientFailure::ClientError("as passed");
  QVERIFY(ClientRunner(run, code));
  QCOMPARE(code.text(), std::string("as passed"));
  QCOMPARE(api.terminations, 0);

  // Not paused, the same silence ends the run.
  ScriptedProcessApi unpaused({"data:a", "silent:5000", "end"});
  run.api = &unpaused;
  run.onChunk = nullptr;
  QVERIFY(!ClientRunner(run, code));
  QCOMPARE(code.text(), std::string(kNoAnswer));
}

void tst_ClientRunner::pausedClientOutlivesTheShellThatStartedTheProgram_data() {
  QTest::addColumn<bool>("real");
  QTest::newRow("scripted client, ends cleanly") << false;
  QTest::newRow("ffmpeg, writes a playable copy") << true;
}

void tst_ClientRunner::pausedClientOutlivesTheShellThatStartedTheProgram() {
  // The program runs in the background of a shell that exits while the user
  // has the conversion paused. The program's group then has no parent left
  // in its session; had it a stopped member, the kernel would hang the whole
  // group up and continue it. The client must stay paused, and finish its
  // work once resumed.
  QFETCH(bool, real);
  QTemporaryDir dir;
  const QString go = dir.filePath(QStringLiteral("go"));
  const QString input = dir.filePath(QStringLiteral("input"));
  const QString source = dir.filePath(QStringLiteral("source.mkv"));
  const QString copy = dir.filePath(QStringLiteral("copy.mp4"));
  QStringList words;
  if (real) {
    // The client reads its source through a named pipe: it cannot be done
    // before the test feeds it, however the machine is loaded.
    QVERIFY(velmora::test::MakeStandardClip(source));
    QCOMPARE(mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    m_client->useRealClient();
    words = QStringList{QStringLiteral("-i"), input, QStringLiteral("-y"), copy};
  } else {
    m_client->setScript("print ready\nawait " + QFile::encodeName(go) + "\nexit 0\n");
  }

  ShellSession session(QStringLiteral(VELMORA_PAUSING_HOST), words);
  QVERIFY(session.started());
  QCOMPARE(session.programSays(), QByteArray("paused"));
  QVERIFY(session.findProcesses());
  QVERIFY(WaitStopped(session.client(), true));

  QCOMPARE(session.exitShell(), 0);
  // The kernel signals an orphaned group while the shell exits, before it
  // can be reaped: a client hung up and continued is no longer stopped now.
  QCOMPARE(velmora::test::ProcessState(session.client()), 'T');
  const char programState = velmora::test::ProcessState(session.program());
  QVERIFY2(programState != 'Z' && programState != '?', "the program was ended");

  if (real) {
    QVERIFY(session.tellProgram("resume"));
    QFile clip(source);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    QVERIFY(FeedFifo(input, clip.readAll()));
  } else {
    QFile goOn(go);
    QVERIFY(goOn.open(QIODevice::WriteOnly));
    QVERIFY(session.tellProgram("resume"));
  }
  QCOMPARE(session.programSays(), QByteArray("ended exit 0"));
  QCOMPARE(session.reapProgram(), 0);
  if (real) {
    int code = -1;
    const QByteArray said = velmora::test::RunFfmpeg(
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), copy,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        &code);
    QVERIFY2(code == 0 && said.isEmpty(), said.constData());
  }
}

QTEST_GUILESS_MAIN(tst_ClientRunner)
#include "tst_clientrunner.moc"
