/*
 * Provides two process layers for tests. FaultyProcessApi passes each call to the real POSIX
 * layer, except the one step chosen at construction, which it reports as failed.
 * ScriptedProcessApi starts nothing: a cursor over the script steps decides what peek, read,
 * waitForActivity and hasEnded report, and every call is appended to log.
 */
#include "FaultyProcessApi.h"

#include <csignal>

#include <QtTest>

#include <algorithm>
#include <cstring>

namespace velmora::test {

void AddFailedStepRows(const char* prefix) {
  QTest::addColumn<int>("step");
  QTest::addColumn<QString>("code");
  const QString p = QString::fromLatin1(prefix);
  // Each row pairs a Step with its failure code: the prefix followed by the step's digit, 1 to 4.
  QTest::newRow("pipe") << int(FaultyProcessApi::Step::Pipe) << p + "1";
  QTest::newRow("start") << int(FaultyProcessApi::Step::Start) << p + "2";
  QTest::newRow("peek") << int(FaultyProcessApi::Step::Peek) << p + "3";
  QTest::newRow("read") << int(FaultyProcessApi::Step::Read) << p + "4";
}

bool FaultyProcessApi::createPipe(PipeEnds& ends) {
  return m_failAt != Step::Pipe && PosixProcessApi::createPipe(ends);
}

bool FaultyProcessApi::start(const std::string& program, const std::vector<std::string>& args,
                             int outFd, ChildProcess& child) {
  return m_failAt != Step::Start && PosixProcessApi::start(program, args, outFd, child);
}

PeekResult FaultyProcessApi::peek(int readFd) {
  return m_failAt == Step::Peek ? PeekResult::Failed : PosixProcessApi::peek(readFd);
}

long FaultyProcessApi::read(int readFd, char* buffer, std::size_t max) {
  return m_failAt == Step::Read ? -1 : PosixProcessApi::read(readFd, buffer, max);
}

void FaultyProcessApi::waitForActivity(const WaitFor& what) {
  ++waits;
  PosixProcessApi::waitForActivity(what);
}

const std::string& ScriptedProcessApi::current() const {
  static const std::string end = "end";
  // Past the last step the script reads as "end", so the client looks ended from then on.
  return m_step < m_script.size() ? m_script[m_step] : end;
}

bool ScriptedProcessApi::createPipe(PipeEnds& ends) {
  log.push_back("pipe");
  // These are fixed descriptor numbers; closeFd here only logs and resets them, so no real
  // descriptor is touched.
  ends.read = 1000;
  ends.write = 1001;
  return true;
}

bool ScriptedProcessApi::start(const std::string&, const std::vector<std::string>&, int,
                               ChildProcess& child) {
  log.push_back("start");
  child.pid = 0;  // no process to signal
  child.pidfd = withPidfd ? 1002 : -1;
  return true;
}

PeekResult ScriptedProcessApi::peek(int) {
  log.push_back("peek");
  // Only a data step has something waiting; idle, silent, late and end steps all peek as empty.
  return current().rfind("data:", 0) == 0 ? PeekResult::Waiting : PeekResult::Empty;
}

long ScriptedProcessApi::read(int, char* buffer, std::size_t max) {
  log.push_back("read");
  // A step longer than one read is taken in several, as from a real pipe.
  const std::string data = current().substr(5 + m_readAt);
  const std::size_t n = std::min(max, data.size());
  std::memcpy(buffer, data.data(), n);
  m_readAt += n;
  if (m_readAt + 5 >= current().size()) {
    ++m_step;
    m_readAt = 0;
  }
  return static_cast<long>(n);
}

void ScriptedProcessApi::waitForActivity(const WaitFor& what) {
  log.push_back("wait");
  waitTimeouts.push_back(what.timeoutMs);
  if (current() == "idle") {
    ++m_step;
    return;
  }
  if (current().rfind("silent:", 0) != 0) return;
  const std::int64_t left = std::stoll(current().substr(7)) - m_silentFor;
  // A negative timeout takes all of what is left of the step. Otherwise the clock moves by the
  // timeout, capped at what is left. For example, "silent:300" with 100 ms waits passes after
  // three waits, moving clockMs by 300.
  const std::int64_t passes =
      what.timeoutMs < 0 ? left : std::min<std::int64_t>(what.timeoutMs, left);
  clockMs += passes;
  m_silentFor += passes;
  if (passes < left) return;
  ++m_step;
  m_silentFor = 0;
}

bool ScriptedProcessApi::hasEnded(ChildProcess& child) {
  log.push_back("ended?");
  if (current().rfind("late:", 0) == 0) {
    // The late step is rewritten as a data step with the same text, so reads after the end still
    // find that text while the client already counts as ended.
    m_script[m_step] = "data:" + current().substr(5);
    m_ended = true;
  }
  // Once m_ended is set, every later call reports an ended, reaped client, whatever step the
  // cursor is on.
  if (current() == "end" || m_ended) {
    m_ended = true;
    child.reaped = true;
    child.exit = ClientExit{true, true, 0, 0};
  }
  return m_ended;
}

void ScriptedProcessApi::terminate(ChildProcess& child) {
  // A reaped child is not terminated again, so terminations counts only calls on a live child.
  if (child.reaped) return;
  log.push_back("terminate");
  ++terminations;
  child.reaped = true;
}

bool ScriptedProcessApi::signal(const ChildProcess& child, int signalNumber) {
  if (child.reaped) return false;
  log.push_back(signalNumber == SIGSTOP   ? "stop"
                : signalNumber == SIGCONT ? "continue"
                                          : "signal " + std::to_string(signalNumber));
  return true;
}

void ScriptedProcessApi::release(ChildProcess&) {}

void ScriptedProcessApi::closeFd(int& fd) {
  if (fd < 0) return;
  log.push_back("close");
  ++closes;
  fd = -1;
}

}  // namespace velmora::test
