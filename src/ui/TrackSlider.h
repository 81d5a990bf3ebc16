#pragma once

#include <QSlider>
#include <functional>
#include <optional>

namespace velmora {

// A horizontal whole-number slider whose `changed` signal fires only when the
// user finishes a change: on mouse release (also after a plain click), after
// the keys Left, Right, Page Up, Page Down (10 steps), Home and End, and after
// a double click that puts back the start value (when it has one). Values set
// by the program are held within the range and raise nothing; a maximum not
// above the minimum is refused. Given a description, it shows it at the
// handle while dragged or hovered and after each key, and carries it as its
// accessible description.
class TrackSlider : public QSlider {
  Q_OBJECT

 public:
  explicit TrackSlider(QWidget* parent = nullptr);

  // Sets the range unless max <= min; the value is held within it.
  bool setBounds(int min, int max);
  bool setMax(int max);
  void setPosition(int value);
  int position() const { return value(); }
  // The value a double click puts back.
  void setStartValue(int value) { m_start = value; }
  // Says what a value means to the user ("Gamma 0.9").
  void setDescription(std::function<QString(int)> describe);
  // Brings the accessible description up to date with what it depends on.
  void refreshDescription();

 signals:
  void changed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void showValueTip();

  bool m_pressed = false;
  std::optional<int> m_start;
  std::function<QString(int)> m_describe;
};

}  // namespace velmora
