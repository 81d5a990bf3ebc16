#include "FormSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Resource registration has to be named outside any namespace.
static void LoadVelmoraResources() {
  Q_INIT_RESOURCE(velmora);
}

namespace velmora {

void LoadResources() {
  LoadVelmoraResources();
}

void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
}

}  // namespace velmora
