#pragma once

#include <string>
#include <vector>

#include "client/ProcessApi.h"

namespace velmora::test {

// The real process layer, made to fail at one chosen step.
class FaultyProcessApi : public PosixProcessApi {
 public:
  enum class Step { None, Pipe, Start, Peek, Read };
  explicit FaultyProcessApi(Step failAt) : m_failAt(failAt) {}

  bool createPipe(PipeEnds& ends) override;
  bool start(const std::string& program, const std::vector<std::string>& args, int outFd,
             ChildProcess& child) override;
  PeekResult peek(int readFd) override;
  long read(int readFd, char* buffer, std::size_t max) override;
  void waitForActivity(const WaitFor& what) override;

  int waits = 0;  // idle waits so far

 private:
  Step m_failAt;
};

// Rows "pipe", "start", "peek" and "read" for a table with the columns
// `step` (int, a Step) and `code` (QString): each step's failure code under
// the use's two-digit `prefix`.
void AddFailedStepRows(const char* prefix);

// A process layer with no process and a clock of its own: each step of
// `script` is what the polls find, and every call is logged, so that the
// order of steps, handler calls and pumps can be checked exactly. Steps:
//   data:TEXT   TEXT waits in the pipe (reads of at most 512 bytes take it)
//   idle        nothing waits; one idle wait passes it, taking no time
//   silent:MS   nothing waits for MS milliseconds; waits move the clock on
//               by their timeout (at most to the step's end)
//   late:TEXT   the client ends with TEXT in the pipe, written after the
//               peek that found it empty
//   end         the client has ended (also every step after the last)
class ScriptedProcessApi : public ProcessApi {
 public:
  explicit ScriptedProcessApi(std::vector<std::string> script) : m_script(std::move(script)) {}

  bool createPipe(PipeEnds& ends) override;
  bool start(const std::string& program, const std::vector<std::string>& args, int outFd,
             ChildProcess& child) override;
  PeekResult peek(int readFd) override;
  long read(int readFd, char* buffer, std::size_t max) override;
  void waitForActivity(const WaitFor& what) override;
  bool hasEnded(ChildProcess& child) override;
  void terminate(ChildProcess& child) override;
  bool signal(const ChildProcess& child, int signalNumber) override;
  void release(ChildProcess& child) override;
  void closeFd(int& fd) override;
  std::int64_t nowMs() override { return clockMs; }

  // "pipe", "start", "peek", "read", "ended?", "wait", "terminate", "close",
  // "stop", "continue"
  std::vector<std::string> log;
  std::vector<int> waitTimeouts;  // the timeout of every idle wait, in order
  int terminations = 0;
  int closes = 0;
  bool withPidfd = true;  // whether the started client has a pidfd
  std::int64_t clockMs = 1000000;

 private:
  const std::string& current() const;
  std::vector<std::string> m_script;
  std::size_t m_step = 0;
  std::size_t m_readAt = 0;      // of the current "data:" step, read so far
  std::int64_t m_silentFor = 0;  // of the current "silent:" step, so far
  bool m_ended = false;
};

}  // namespace velmora::test
