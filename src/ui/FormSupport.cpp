/*
 * Registers the program's resources, centres windows on the primary screen, and hides marked
 * controls from screen readers through an accessibility factory that answers only for widgets
 * carrying a property flag.
 */
#include "FormSupport.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Resource registration has to be named outside any namespace.
static void LoadVelmoraResources() {
  Q_INIT_RESOURCE(velmora);
}

namespace velmora {

namespace {

constexpr const char* kHiddenProperty = "velmoraHiddenFromAssistiveTechnology";

class HiddenInterface : public QAccessibleWidget {
 public:
  explicit HiddenInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
};

QAccessibleInterface* HiddenFactory(const QString&, QObject* object) {
  // Returning nullptr lets Qt try its other factories and its own interface for unmarked objects.
  if (!object->isWidgetType() || !object->property(kHiddenProperty).toBool()) return nullptr;
  return new HiddenInterface(static_cast<QWidget*>(object));
}

}  // namespace

void HideFromAssistiveTechnology(QWidget& control) {
  // The lambda runs once per process, so the factory is installed only on the first call.
  static const bool installed = [] {
    QAccessible::installFactory(HiddenFactory);
    return true;
  }();
  Q_UNUSED(installed);
  control.setProperty(kHiddenProperty, true);
}

void LoadResources() {
  LoadVelmoraResources();
}

void CentreOnScreen(QWidget& window) {
  // Subtracting the window's own centre from the screen's centre places it so the two centres
  // meet.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace velmora
