#pragma once

namespace velmora {

// The comparison key (backslash) over the preview: held, the frame with the
// start options shows; let go, the adjusted frame is back. The window feeds
// it what happens and does what it answers. Losing the focus counts as
// letting go, since the key's release then goes to another window.
class CompareKey {
 public:
  enum class Action {
    None,
    FetchStart,       // find or render the start-options frame, then startReady()
    ShowStart,        // put the start-options frame on the view
    RestoreAdjusted,  // put back the adjusted frame the view showed before
  };

  // The key went down; auto-repeats are no presses, and the same press
  // seen twice (platform window, then widget) counts once.
  Action press();
  // The key came up.
  Action release();
  // The window lost the focus (deactivated) with the key perhaps held.
  Action focusLost();
  // The start-options frame asked for is there.
  Action startReady();
  // A new adjusted frame replaced what the view showed.
  void adjustedShown();

  bool held() const { return m_state != State::Up; }
  bool showingStart() const { return m_state == State::ShowingStart; }

 private:
  enum class State { Up, Held, ShowingStart };
  State m_state = State::Up;
};

}  // namespace velmora
