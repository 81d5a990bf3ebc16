/*
 * Tracks the run's child between attach and detach and stops or continues it through the
 * ProcessApi; m_pauseSeen records any pause or resume so takePauseSeen can excuse a silence.
 */
#include "ClientControl.h"

#include <csignal>

namespace velmora {

bool ClientControl::pause() {
  if (m_child == nullptr || m_paused) return false;
  // A failed signal leaves the client counted as running.
  if (!m_api->signal(*m_child, SIGSTOP)) return false;
  m_paused = true;
  m_pauseSeen = true;
  return true;
}

bool ClientControl::resume() {
  if (!m_paused) return false;
  m_paused = false;
  m_pauseSeen = true;
  // After detach no signal is sent, but the paused state still clears.
  if (m_child != nullptr) m_api->signal(*m_child, SIGCONT);
  return true;
}

void ClientControl::attach(ProcessApi& api, ChildProcess& child) {
  m_api = &api;
  m_child = &child;
  m_paused = false;
  m_pauseSeen = false;
}

void ClientControl::detach() {
  // Continues a paused client before the pointers go.
  resume();
  m_api = nullptr;
  m_child = nullptr;
}

bool ClientControl::takePauseSeen() {
  // A client still paused counts as seen even after an earlier take.
  const bool seen = m_pauseSeen || m_paused;
  m_pauseSeen = false;
  return seen;
}

}  // namespace velmora
