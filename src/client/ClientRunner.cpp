#include "ClientRunner.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "ClientPath.h"
#include "ClientTranscript.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

constexpr std::size_t kReadSize = 512;
constexpr std::size_t kOutputBufferSize = 535;
// Without a pidfd the client's end wakes no wait: look for it this often.
constexpr int kNoPidfdBoundMs = 10;
// A message pump with no wait that handles its events would get no turn while
// the client is silent (a frozen window): it gets one this often.
constexpr int kPumpTurnMs = 10;

ClientTraceHook& TraceHook() {
  static ClientTraceHook hook;
  return hook;
}

ClientWait& DefaultWait() {
  static ClientWait wait;
  return wait;
}

// The wait the caller gives: the run's own, else the program's for runs on
// the real process layer; null when the process layer is to wait.
const ClientWait* CallersWait(const ClientRun& run) {
  if (run.wait) return &run.wait;
  if (run.api == nullptr && DefaultWait()) return &DefaultWait();
  return nullptr;
}

// The shorter of two timeouts, -1 meaning none.
int Shorter(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// The limit a run is held to. VELMORA_CLIENT_TIME_LIMIT_MS, a positive whole
// number of milliseconds, replaces the limit of every run that has one, so
// that tests need not wait out the real limits (tens of seconds); runs without
// a limit (the conversion, which the user cancels) stay without. Read once per
// process; anything else in it is ignored.
int EffectiveTimeLimitMs(int requested) {
  static const int replacement = [] {
    const char* text = std::getenv("VELMORA_CLIENT_TIME_LIMIT_MS");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
  }();
  return requested > 0 && replacement > 0 ? replacement : requested;
}

std::string DescribeExit(const ClientExit& e) {
  if (!e.known) return "unknown";
  if (e.exited) return "exit " + std::to_string(e.status);
  return "signal " + std::to_string(e.signal);
}

// Everything one run takes; the destructor gives it all back on every way out.
class Run {
 public:
  Run(const ClientRun& request, ClientFailure& failure)
      : m_request(request),
        m_api(request.api != nullptr ? *request.api : PosixProcessApi::instance()),
        m_failure(failure),
        m_program(request.clientPath.empty() ? ClientPath() : request.clientPath),
        m_words(Words(request.args)),
        m_timeLimitMs(EffectiveTimeLimitMs(request.timeLimitMs)),
        m_beginMs(m_api.nowMs()) {}

  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  ~Run() {
    if (m_started) {
      const bool wasRunning = !m_child.reaped;
      endClient();
      if (wasRunning && m_ending.empty()) m_ending = "terminated, " + DescribeExit(m_child.exit);
      m_api.release(m_child);
    }
    m_api.closeFd(m_pipe.read);
    m_api.closeFd(m_pipe.write);
    trace();
  }

  bool execute();
  // The run's words and output go with its failure, or with the code a
  // caller may still set after a run that succeeded.
  void handOverTranscript() {
    if (m_transcript.recorded()) m_failure.setTranscript(std::move(m_transcript));
  }

 private:
  bool fail(char digit) {
    m_failure = ClientFailure::Step(m_request.prefix, digit);
    m_success = false;
    m_ending = std::string("failed at step ") + digit;
    return false;
  }
  void pumpAt(unsigned point) {
    if ((m_request.pumpAt & point) != 0 && m_request.pump) m_request.pump();
  }
  // A paused client is continued first: a stopped one would take no
  // termination signal.
  void endClient() {
    if (m_request.control != nullptr) m_request.control->detach();
    m_api.terminate(m_child);
  }
  std::int64_t silentMs() { return m_api.nowMs() - m_lastHeardMs; }
  bool silentTooLong() { return m_timeLimitMs > 0 && silentMs() >= m_timeLimitMs; }
  void waitIdle();
  void trace() noexcept;

  const ClientRun& m_request;
  ProcessApi& m_api;
  ClientFailure& m_failure;
  std::string m_program;
  std::vector<std::string> m_words;
  int m_timeLimitMs;
  ClientTranscript m_transcript;  // the words and the output, for the details of a failure
  std::int64_t m_beginMs;
  std::int64_t m_lastHeardMs = 0;

  PipeEnds m_pipe;
  ChildProcess m_child;
  bool m_started = false;
  bool m_success = false;
  std::string m_ending;
  std::array<char, kOutputBufferSize> m_output{};
  std::string m_previous;
};

bool Run::execute() {
  if (!m_api.createPipe(m_pipe)) return fail('1');
  pumpAt(pump::A);
  // Recorded also when the start fails: the line shows what could not run.
  m_transcript.begin(m_program, m_words);
  if (!m_api.start(m_program, m_words, m_pipe.write, m_child)) return fail('2');
  m_started = true;
  m_lastHeardMs = m_api.nowMs();
  if (m_request.control != nullptr) m_request.control->attach(m_api, m_child);
  if (m_request.onStart) m_request.onStart();
  pumpAt(pump::B);

  for (;;) {
    if (m_request.cancelCheck && m_request.cancelCheck()) {
      endClient();
      m_ending = "cancelled, " + DescribeExit(m_child.exit);
      return m_success;
    }
    if (m_request.control != nullptr && m_request.control->takePauseSeen())
      m_lastHeardMs = m_api.nowMs();
    if (silentTooLong()) {
      endClient();
      m_ending = "silent too long, " + DescribeExit(m_child.exit);
      m_failure = ClientFailure::TimeLimit();
      m_success = false;
      return false;
    }
    PeekResult peeked = m_api.peek(m_pipe.read);
    if (peeked == PeekResult::Failed) return fail('3');
    pumpAt(pump::C);

    bool readSomething = false;
    if (peeked == PeekResult::Waiting) {
      const long n = m_api.read(m_pipe.read, m_output.data(), kReadSize);
      // A count beyond what was asked for would be no read the buffer holds.
      if (n < 0 || static_cast<std::size_t>(n) > kReadSize) return fail('4');
      m_output[static_cast<std::size_t>(n)] = '\0';
      m_transcript.append(m_output.data(), static_cast<std::size_t>(n));
      readSomething = true;
      if (n > 0) m_lastHeardMs = m_api.nowMs();
      pumpAt(pump::D);
      std::string chunk = ChunkOf(m_output.data(), static_cast<std::size_t>(n));
      if (m_request.onChunk) {
        const std::string window = WindowOf(m_previous, chunk);
        switch (m_request.onChunk(chunk, window)) {
          case ChunkVerdict::StopSuccess:
            m_success = true;
            m_ending = "stopped by its output";
            return true;
          case ChunkVerdict::StopFailure:
            m_success = false;
            m_ending = "stopped by its output";
            return false;
          case ChunkVerdict::MarkSuccess:
            m_success = true;
            break;
          case ChunkVerdict::GoOn:
            break;
        }
      }
      m_previous = std::move(chunk);
    } else if (m_api.hasEnded(m_child)) {
      // The client may have written more between the peek and its end:
      // drain the pipe before the run is decided.
      peeked = m_api.peek(m_pipe.read);
      if (peeked == PeekResult::Failed) return fail('3');
      if (peeked == PeekResult::Empty) {
        m_ending = DescribeExit(m_child.exit);
        if (m_request.onEnd) m_success = m_request.onEnd(m_child.exit);
        return m_success;
      }
    } else {
      waitIdle();
    }

    pumpAt(pump::E);
    if (!readSomething) pumpAt(pump::EWithoutRead);
  }
}

void Run::waitIdle() {
  WaitFor what;
  // The run holds the pipe's write end itself, so a client that closed its
  // output does not make the pipe ready for ever: its end shows on the pidfd.
  what.readFd = m_pipe.read;
  what.pidfd = m_child.reaped ? -1 : m_child.pidfd;
  if (m_timeLimitMs > 0)
    what.timeoutMs =
        static_cast<int>(std::clamp<std::int64_t>(m_timeLimitMs - silentMs(), 0, INT_MAX));
  if (m_request.idleWaitMs > 0) what.timeoutMs = Shorter(what.timeoutMs, m_request.idleWaitMs);
  if (what.pidfd < 0) what.timeoutMs = Shorter(what.timeoutMs, kNoPidfdBoundMs);

  if (const ClientWait* wait = CallersWait(m_request)) {
    (*wait)(what);
    return;
  }
  if (m_request.pump && m_request.pumpAt != 0)
    what.timeoutMs = Shorter(what.timeoutMs, kPumpTurnMs);
  m_api.waitForActivity(what);
}

void Run::trace() noexcept {
  const ClientTraceHook& hook = TraceHook();
  if (!hook) return;
  try {
    ClientTrace t;
    t.program = m_program;
    t.words = m_words;
    t.argumentText = ArgumentText(m_request.args);
    t.prefix = m_request.prefix;
    t.seconds = static_cast<double>(m_api.nowMs() - m_beginMs) / 1000.0;
    t.ending = m_ending.empty() ? "ended by an error in a handler" : m_ending;
    t.success = m_success;
    t.failureCode = m_failure.text();
    hook(t);
  } catch (...) {
    // Diagnostics never disturb a run's clean-up.
  }
}

}  // namespace

std::string ChunkOf(const char* bytes, std::size_t count) {
  // A zero byte ends no text here: the client printed on after it. It shows
  // as "?", as the client itself shows bytes it cannot print.
  std::string chunk(bytes, count);
  std::replace(chunk.begin(), chunk.end(), '\0', '?');
  return chunk;
}

std::string WindowOf(const std::string& previous, const std::string& chunk) {
  return TrimControl(previous + chunk);
}

bool ClientRunner(const ClientRun& run, ClientFailure& failure) {
  Run r(run, failure);
  const bool succeeded = r.execute();
  r.handOverTranscript();
  return succeeded;
}

void SetDefaultClientWait(ClientWait wait) {
  DefaultWait() = std::move(wait);
}

void SetClientTraceHook(ClientTraceHook hook) {
  TraceHook() = std::move(hook);
}

}  // namespace velmora
