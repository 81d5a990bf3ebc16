#pragma once

#include "ProcessApi.h"

namespace velmora {

// Pause and resume of the client a run has started, for the user who wants
// the machine back for a while. The run attaches the client when it has
// started it and detaches it before it ends it, continuing it first, so that
// a paused client is never left stopped behind.
class ClientControl {
 public:
  // Stops the client (SIGSTOP); false when no client runs or it is paused.
  bool pause();
  // Continues a paused client (SIGCONT); false when none was paused.
  bool resume();
  bool paused() const { return m_paused; }
  bool attached() const { return m_child != nullptr; }

  // For the runner.
  void attach(ProcessApi& api, ChildProcess& child);
  void detach();
  // Whether the client was paused at any moment since the last call: such a
  // stretch of silence is no sign of a stuck client.
  bool takePauseSeen();

 private:
  ProcessApi* m_api = nullptr;
  ChildProcess* m_child = nullptr;
  bool m_paused = false;
  bool m_pauseSeen = false;
};

}  // namespace velmora
