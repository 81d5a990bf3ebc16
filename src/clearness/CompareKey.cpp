#include "CompareKey.h"

namespace velmora {

CompareKey::Action CompareKey::press() {
  if (m_state != State::Up) return Action::None;
  m_state = State::Held;
  return Action::FetchStart;
}

CompareKey::Action CompareKey::release() {
  const bool wasShowing = m_state == State::ShowingStart;
  m_state = State::Up;
  return wasShowing ? Action::RestoreAdjusted : Action::None;
}

CompareKey::Action CompareKey::focusLost() {
  return release();
}

CompareKey::Action CompareKey::startReady() {
  // Let go while it was fetched: the adjusted frame stays.
  if (m_state != State::Held) return Action::None;
  m_state = State::ShowingStart;
  return Action::ShowStart;
}

void CompareKey::adjustedShown() {
  // Still held, but the view shows the new adjusted frame: nothing to put back.
  if (m_state == State::ShowingStart) m_state = State::Held;
}

}  // namespace velmora
