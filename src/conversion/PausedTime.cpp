/*
 * Adds up paused time: pause stamps the start, resume adds the stretch that ended, and total also
 * counts a stretch still under way.
 */
#include "PausedTime.h"

#include <algorithm>

namespace velmora {

void PausedTime::pause(double now) {
  if (m_paused) return;
  m_paused = true;
  m_any = true;
  m_since = now;
}

void PausedTime::resume(double now) {
  if (!m_paused) return;
  m_paused = false;
  // A clock reading earlier than the pause's start adds nothing.
  m_ended += std::max(0.0, now - m_since);
}

double PausedTime::total(double now) const {
  return m_ended + (m_paused ? std::max(0.0, now - m_since) : 0.0);
}

}  // namespace velmora
