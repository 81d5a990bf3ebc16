#include "p_flash.h"

#include <QLabel>

#include "ui/FormSupport.h"

namespace velmora {

Tflash::Tflash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("flash"));
  setFixedSize(349, 180);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(rect());
  // Shown at its own size from the top-left corner, neither stretched nor centred.
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setPixmap(QPixmap(QStringLiteral(":/velmora/splash.jpg")));

  CentreOnScreen(*this);
}

}  // namespace velmora
