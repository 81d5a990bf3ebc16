#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "ProcessApi.h"

extern char** environ;

namespace velmora {

namespace {

// How long a terminated client may take to end by itself (ffmpeg closes its
// output file properly on SIGTERM) before it is killed.
constexpr int kTerminateGraceMs = 1000;

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

// What the child needs, all made before the fork: between fork and exec only
// async-signal-safe calls are allowed (another thread may have held a lock).
struct SpawnPlan {
  const char* path = nullptr;
  std::vector<char*> argv;
  char** envp = nullptr;
  pid_t parent = -1;
  int outFd = -1;
  int errorFd = -1;  // write end of a close-on-exec pipe: stays silent when the exec works
};

// Signals the client must get with their default action, whatever the
// program set up for itself (ignored ones stay ignored across an exec).
bool ResetToDefault(int signal) {
  return signal == SIGPIPE || signal == SIGTERM || signal == SIGINT || signal == SIGHUP ||
         signal == SIGCHLD;
}

// Moves `fd` above the standard descriptors, so that setting those up cannot
// overwrite it; the copy is closed by the exec.
int AboveStandard(int fd) {
  return fd > 2 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

[[noreturn]] void ReportAndExit(int errorFd) {
  const int error = errno;
  [[maybe_unused]] const ssize_t n = write(errorFd, &error, sizeof error);
  _exit(127);
}

// Signals a terminal or the kernel's job control sends to a whole process
// group: keyboard interrupts, stops, and the hangup and continue an orphaned
// group gets when its shell goes.
bool GroupSignal(int signal) {
  return signal == SIGHUP || signal == SIGINT || signal == SIGQUIT || signal == SIGTERM ||
         signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU || signal == SIGCONT;
}

// The child between fork and exec: a process group of its own, default
// signal handling, death with its parent, the pipe as stdout and stderr,
// /dev/null as stdin.
[[noreturn]] void BecomeClient(const SpawnPlan& plan) {
  const int errorFd = AboveStandard(plan.errorFd);
  if (errorFd < 0) _exit(127);
  // Out of the program's group before anything else: the terminal's job
  // control and the hangup of an orphaned group are the program's to handle,
  // and a paused client must not be hung up or continued behind its back.
  if (setpgid(0, 0) != 0) ReportAndExit(errorFd);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0) continue;
    if (GroupSignal(s)) {
      // One that came while this process was still in the program's group
      // waits, blocked; the program heard it too and handles it. Ignoring a
      // signal discards it.
      struct sigaction discard {};
      discard.sa_handler = SIG_IGN;
      sigaction(s, &discard, nullptr);
    }
    const bool caught = (current.sa_flags & SA_SIGINFO) != 0 ||
                        (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (caught || ResetToDefault(s)) {
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigaction(s, &standard, nullptr);
    } else if (GroupSignal(s)) {
      sigaction(s, &current, nullptr);
    }
  }
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ReportAndExit(errorFd);
  // The parent may have died before the line above: nobody would kill us then.
  if (getppid() != plan.parent) _exit(127);

  const int out = AboveStandard(plan.outFd);
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int in = devNull < 0 ? -1 : AboveStandard(devNull);
  if (out < 0 || in < 0) ReportAndExit(errorFd);
  if (dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(in, 0) < 0) ReportAndExit(errorFd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.path, plan.argv.data(), plan.envp);
  ReportAndExit(errorFd);
}

// True when the child got as far as its exec: the error pipe closed unread.
bool ExecSucceeded(int errorReadFd) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(errorReadFd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == 0;
}

// Ends and reaps a child whose start failed (it may still run when only the
// report of its start was lost).
void Reap(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void RecordStatus(ChildProcess& child, int status) {
  child.reaped = true;
  child.exit.known = true;
  if (WIFEXITED(status)) {
    child.exit.exited = true;
    child.exit.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    child.exit.signal = WTERMSIG(status);
  }
}

// Waits for the child to end for at most timeoutMs; true when it was reaped.
bool WaitEnded(PosixProcessApi& api, ChildProcess& child, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!api.hasEnded(child)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (child.pidfd >= 0) {
      pollfd p{child.pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    } else {
      usleep(2000);
    }
  }
  return true;
}

}  // namespace

PosixProcessApi& PosixProcessApi::instance() {
  static PosixProcessApi api;
  return api;
}

bool PosixProcessApi::createPipe(PipeEnds& ends) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  ends.read = fds[0];
  ends.write = fds[1];
  return true;
}

bool PosixProcessApi::start(const std::string& program, const std::vector<std::string>& args,
                            int outFd, ChildProcess& child) {
  SpawnPlan plan;
  plan.path = program.c_str();
  plan.argv.reserve(args.size() + 2);
  plan.argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  plan.envp = environ;
  plan.parent = getpid();
  plan.outFd = outFd;

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return false;
  plan.errorFd = errorPipe[1];

  // No handler of ours may run in the child before it has reset them all.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = fork();
  if (pid == 0) BecomeClient(plan);
  // The child moves itself too; whichever comes first, no signal meant for
  // the program's group reaches the client once this returns. It fails
  // harmlessly when the child has already run its exec.
  if (pid > 0) setpgid(pid, pid);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(errorPipe[1]);

  const bool started = pid > 0 && ExecSucceeded(errorPipe[0]);
  close(errorPipe[0]);
  if (!started) {
    if (pid > 0) Reap(pid);
    return false;
  }
  child = ChildProcess{};
  child.pid = pid;
  child.pidfd = OpenPidfd(pid);
  return true;
}

PeekResult PosixProcessApi::peek(int readFd) {
  int waiting = 0;
  if (ioctl(readFd, FIONREAD, &waiting) != 0) return PeekResult::Failed;
  return waiting > 0 ? PeekResult::Waiting : PeekResult::Empty;
}

long PosixProcessApi::read(int readFd, char* buffer, std::size_t max) {
  for (;;) {
    const ssize_t n = ::read(readFd, buffer, max);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

void PosixProcessApi::waitForActivity(const WaitFor& what) {
  // A negative descriptor is skipped by poll.
  pollfd fds[2] = {{what.readFd, POLLIN, 0}, {what.pidfd, POLLIN, 0}};
  poll(fds, 2, what.timeoutMs);
}

bool PosixProcessApi::hasEnded(ChildProcess& child) {
  if (child.reaped) return true;
  if (child.pid <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child.pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == child.pid) {
    RecordStatus(child, status);
    return true;
  }
  if (r < 0 && errno == ECHILD) {
    // Someone else reaped it; it is gone either way and must not be signalled.
    child.reaped = true;
    return true;
  }
  return false;
}

void PosixProcessApi::terminate(ChildProcess& child) {
  if (child.pid <= 0 || hasEnded(child)) return;
  // Not reaped yet, so the pid still names our child (a zombie at worst).
  kill(child.pid, SIGTERM);
  if (WaitEnded(*this, child, kTerminateGraceMs)) return;
  kill(child.pid, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == child.pid)
    RecordStatus(child, status);
  else
    child.reaped = true;
}

bool PosixProcessApi::signal(const ChildProcess& child, int signalNumber) {
  // Not reaped yet, so the pid still names our child.
  if (child.pid <= 0 || child.reaped) return false;
  return kill(child.pid, signalNumber) == 0;
}

void PosixProcessApi::release(ChildProcess& child) {
  closeFd(child.pidfd);
}

void PosixProcessApi::closeFd(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

std::int64_t PosixProcessApi::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace velmora
