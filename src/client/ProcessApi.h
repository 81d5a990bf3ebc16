#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct PipeEnds {
  int read = -1;
  int write = -1;
};

// How a client ended, as far as it is known.
struct ClientExit {
  bool known = false;   // reaped
  bool exited = false;  // ended by itself (exit status valid)
  int status = 0;       // exit status when exited
  int signal = 0;       // terminating signal otherwise
  bool normalZero() const { return known && exited && status == 0; }
};

struct ChildProcess {
  pid_t pid = -1;
  int pidfd = -1;  // -1 when the kernel offers none; waits then fall back to a timeout
  bool reaped = false;
  ClientExit exit;
};

enum class PeekResult { Failed, Empty, Waiting };

// What an idle run waits for: output on the pipe, the client's end (its
// pidfd becomes readable), or the deadline, whichever comes first.
struct WaitFor {
  int readFd = -1;
  int pidfd = -1;      // -1: nothing to watch for the client's end
  int timeoutMs = -1;  // -1: no deadline
};

// The operations a client run needs of the system. The POSIX implementation
// is the real one; tests wrap it to make a chosen step fail.
class ProcessApi {
 public:
  virtual ~ProcessApi() = default;

  virtual bool createPipe(PipeEnds& ends) = 0;
  // Starts `program` with `args` (argv[1..]), stdout and stderr on `outFd`,
  // stdin on /dev/null, in a process group of its own: what a terminal or the
  // kernel's job control sends to the program's group (Ctrl+C, the hangup of
  // an orphaned group) never reaches the client; the program decides. The
  // client is killed when the thread that started it ends, so it never
  // outlives the program (start it from the main thread).
  // False, with nothing left behind, when it could not be run.
  virtual bool start(const std::string& program, const std::vector<std::string>& args, int outFd,
                     ChildProcess& child) = 0;
  // Whether output is waiting, without removing it.
  virtual PeekResult peek(int readFd) = 0;
  // Reads at most `max` bytes; returns the count, or -1 on failure.
  virtual long read(int readFd, char* buffer, std::size_t max) = 0;
  // Waits until one of `what` is ready (or a signal interrupts).
  virtual void waitForActivity(const WaitFor& what) = 0;
  // Whether the child has ended; reaps it and records how when it has.
  virtual bool hasEnded(ChildProcess& child) = 0;
  // Ends a child that still runs and reaps it. Never signals a reaped child.
  virtual void terminate(ChildProcess& child) = 0;
  // Sends `signalNumber` to a child that has not been reaped (SIGSTOP and
  // SIGCONT pause and continue it), to the child alone: its pid names it
  // until it is reaped; false when it was not sent.
  virtual bool signal(const ChildProcess& child, int signalNumber) = 0;
  // Releases what the child record holds (its pidfd).
  virtual void release(ChildProcess& child) = 0;
  virtual void closeFd(int& fd) = 0;
  // Milliseconds on a clock that only moves forward.
  virtual std::int64_t nowMs() = 0;
};

class PosixProcessApi : public ProcessApi {
 public:
  static PosixProcessApi& instance();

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
  std::int64_t nowMs() override;
};

}  // namespace velmora
