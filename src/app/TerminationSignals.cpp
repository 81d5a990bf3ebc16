/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call from the event loop: the handler writes one byte to
 * a non-blocking pipe, a notifier on the read end wakes the loop, and readPipe drains the pipe and
 * then calls the stored function.
 */
#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

#include "ui/ErrorReport.h"

namespace velmora {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler: a signal handler can reach nothing else.
volatile sig_atomic_t g_writeFd = -1;

void OnSignal(int signal) {
  // write may change errno, and the code the signal interrupted could be reading errno at that
  // moment.
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a wake-up; nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t n = write(g_writeFd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : m_onSignal(std::move(onSignal)) {
  if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("Cannot watch for termination signals");
  g_writeFd = m_pipe[1];
  m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // SA_RESTART lets system calls that the signal interrupts carry on instead of failing with
  // EINTR.
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  // Cleared only after the default actions are back, so no new handler call writes to the pipe
  // about to be closed.
  g_writeFd = -1;
  delete m_notifier;
  close(m_pipe[0]);
  close(m_pipe[1]);
}

void TerminationSignals::readPipe() {
  unsigned char bytes[64];
  // Several signals before the loop wakes leave several bytes; draining them all leads to a single
  // call.
  while (read(m_pipe[0], bytes, sizeof bytes) > 0) {
  }
  Guarded([this] { m_onSignal(); });
}

}  // namespace velmora
