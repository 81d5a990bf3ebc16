#pragma once

namespace velmora {

// The time a run spent paused, so that the speed and the time left are
// reckoned from the time it worked. Times in seconds on any steady clock.
class PausedTime {
 public:
  void pause(double now);
  void resume(double now);
  bool paused() const { return m_paused; }
  // Whether the run was paused at any moment so far.
  bool any() const { return m_any; }
  // All pauses so far, the one under way included.
  double total(double now) const;
  void reset() { *this = PausedTime{}; }

 private:
  bool m_paused = false;
  bool m_any = false;
  double m_since = 0;
  double m_ended = 0;  // the pauses that are over
};

}  // namespace velmora
