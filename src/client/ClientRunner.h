#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ArgumentList.h"
#include "ClientControl.h"
#include "ClientFailure.h"
#include "ProcessApi.h"

namespace velmora {

// What a chunk handler tells the run to do next.
enum class ChunkVerdict {
  GoOn,         // keep polling
  MarkSuccess,  // set the success flag, keep polling
  StopSuccess,  // end the run now, successful
  StopFailure,  // end the run now, failed (the handler set the failure code)
};

// Points in a polling run where the caller's message pump may run.
namespace pump {
enum Point : unsigned {
  A = 1u << 0,            // after the pipe is created
  B = 1u << 1,            // after the client has started
  C = 1u << 2,            // after every successful peek
  D = 1u << 3,            // after every successful read
  E = 1u << 4,            // at the end of every cycle that goes on
  EWithoutRead = 1u << 5  // at the end of cycles that read nothing
};
}

using ChunkHandler =
    std::function<ChunkVerdict(const std::string& chunk, const std::string& window)>;
// Runs once the client has ended and its output is drained; returns the
// run's outcome.
using EndHandler = std::function<bool(const ClientExit& exit)>;
// One idle wait: returns once one of the descriptors is ready, the deadline
// has passed, or (in a program with a user interface) at least one of its
// events was handled. Returning early is harmless: the run looks again.
using ClientWait = std::function<void(const WaitFor& what)>;

struct ClientRun {
  ArgumentList args;
  std::string prefix;  // two characters: "00" check, "01" probe, "02" preview, "03" conversion
  ChunkHandler onChunk;
  EndHandler onEnd;
  std::function<void()> onStart;
  std::function<bool()> cancelCheck;
  unsigned pumpAt = 0;
  std::function<void()> pump;
  std::string clientPath;     // empty: ClientPath()
  ProcessApi* api = nullptr;  // null: the POSIX process layer
  // How an idle cycle waits. Empty: the wait set by SetDefaultClientWait when
  // the run uses the POSIX process layer, else the process layer's own, which
  // is bound to 10 ms when the run has a pump, so that the pump gets turns.
  ClientWait wait;
  // Bound of one idle wait; 0: none, the wait lasts until the client prints,
  // ends, or falls silent for too long.
  int idleWaitMs = 0;
  // A client silent this long (since it started or last printed) is ended
  // and the run fails for its time limit, so that a client stuck on its input
  // cannot hold the program forever; one that keeps printing is never cut
  // off. 0: no limit (a run the user can cancel).
  int timeLimitMs = 0;
  // Pause and resume from the caller's pump; the time paused is no silence.
  ClientControl* control = nullptr;
};

// Runs the client once: starts it with the run's words, polls its output,
// hands every chunk (at most 512 bytes) and its window to the chunk handler
// and returns the success flag. A failed step sets `failure` to a Step with
// the prefix and the step's digit (1 pipe, 2 start, 3 peek, 4 read), a client
// silent for its time limit to TimeLimit; the runner sets nothing else and
// never clears it (the handlers may set it). The client, the pipe and the
// buffers are released on every way out, also when a handler throws; the
// exception then passes on.
bool ClientRunner(const ClientRun& run, ClientFailure& failure);

// The chunk and its window, as the runner forms them. A zero byte in what the
// client printed is "?" in the chunk (the transcript keeps it as printed).
std::string ChunkOf(const char* bytes, std::size_t count);
std::string WindowOf(const std::string& previous, const std::string& chunk);

// The wait of every run on the POSIX process layer that names none of its
// own; a program with a user interface sets one that runs its event loop.
// Empty: poll.
void SetDefaultClientWait(ClientWait wait);

// One record per run, for diagnostics.
struct ClientTrace {
  std::string program;
  std::vector<std::string> words;
  std::string argumentText;
  std::string prefix;
  double seconds = 0;
  std::string ending;  // "exit 0", "signal 15", "failed at step 2", "cancelled", ...
  bool success = false;
  std::string failureCode;
};
using ClientTraceHook = std::function<void(const ClientTrace&)>;
void SetClientTraceHook(ClientTraceHook hook);

}  // namespace velmora
