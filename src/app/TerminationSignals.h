#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace velmora {

// SIGTERM, SIGINT and SIGHUP, handled in the event loop: the handler only
// writes a byte to a pipe, and the loop then calls `onSignal`, so that a
// running conversion is cancelled and cleaned up like a click on Cancel
// before the program ends. One object at a time; the handlers are restored
// when it goes.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void readPipe();

  std::function<void()> m_onSignal;
  int m_pipe[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace velmora
