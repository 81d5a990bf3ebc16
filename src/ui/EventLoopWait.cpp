#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

namespace velmora {

void EventLoopWait(const WaitFor& what) {
  // The notifiers live for this one wait only: the descriptors are the run's
  // and may be closed (and their numbers reused) as soon as it returns.
  std::optional<QSocketNotifier> output;
  std::optional<QSocketNotifier> ended;
  if (what.readFd >= 0) output.emplace(what.readFd, QSocketNotifier::Read);
  if (what.pidfd >= 0) ended.emplace(what.pidfd, QSocketNotifier::Read);
  QTimer deadline;
  if (what.timeoutMs >= 0) {
    // A coarse timer may fire early, and the run would only wait again.
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    deadline.start(what.timeoutMs);
  }
  // Handles what is pending, else sleeps until the first event or notifier.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace velmora
