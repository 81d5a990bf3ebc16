#include "TrackSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

namespace velmora {

TrackSlider::TrackSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, 100);
  setSingleStep(1);
  setPageStep(10);
  setTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QSlider::valueChanged, this, &TrackSlider::refreshDescription);
  connect(this, &QSlider::sliderMoved, this, &TrackSlider::showValueTip);
}

void TrackSlider::setDescription(std::function<QString(int)> describe) {
  m_describe = std::move(describe);
  refreshDescription();
}

void TrackSlider::refreshDescription() {
  if (m_describe) setAccessibleDescription(m_describe(value()));
}

void TrackSlider::showValueTip() {
  if (!m_describe || !isVisible()) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  QToolTip::showText(mapToGlobal(handle.topLeft()), m_describe(value()), this);
}

bool TrackSlider::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && m_describe) {
    showValueTip();
    return true;
  }
  return QSlider::event(event);
}

bool TrackSlider::setBounds(int min, int max) {
  if (max <= min) return false;
  const QSignalBlocker quiet(this);
  setRange(min, max);
  return true;
}

bool TrackSlider::setMax(int max) {
  return setBounds(minimum(), max);
}

void TrackSlider::setPosition(int value) {
  const QSignalBlocker quiet(this);
  setValue(value);       // QAbstractSlider holds it within the range
  refreshDescription();  // the blocked signal did not
}

void TrackSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_pressed = true;
  // A press on the track moves the thumb there, and the press then drags it.
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (!handle.contains(event->position().toPoint())) {
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int span = groove.width() - handle.width();
    const int x = event->position().toPoint().x() - groove.x() - handle.width() / 2;
    setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown));
  }
  QSlider::mousePressEvent(event);
}

void TrackSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !m_pressed) return;
  m_pressed = false;
  emit changed();
}

void TrackSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      QSlider::keyPressEvent(event);
      emit changed();
      // After the render: disabling the window hid any tip.
      showValueTip();
      return;
    default:
      // Other keys would move the thumb without a finished change.
      event->ignore();
  }
}

void TrackSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_start) {
    QSlider::mouseDoubleClickEvent(event);
    return;
  }
  // The release that follows finishes nothing more: the reset is the change.
  m_pressed = false;
  setPosition(*m_start);
  emit changed();
  showValueTip();
}

void TrackSlider::wheelEvent(QWheelEvent* event) {
  // Scrolling would move the thumb without a finished change.
  event->ignore();
}

}  // namespace velmora
