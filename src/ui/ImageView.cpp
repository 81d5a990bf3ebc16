/*
 * Displays one QImage scaled to fit and centred, painting a dark background first and then the
 * picture smoothly scaled into pictureRect. Pictures come from loadFromFile, which replaces the
 * image only after a successful read, or from setImage; each calls update to repaint. Drops of
 * local files become filesDropped and mouse presses become pressed, while a factory installed once
 * presents the view to screen readers as a graphic.
 */
#include "ImageView.h"

#include <QAccessibleWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <stdexcept>

namespace velmora {

namespace {

// A screen reader meets the view as a picture, not as an empty pane.
QAccessibleInterface* PictureInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("velmora::ImageView") || !object->isWidgetType()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(PictureInterface);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::loadFromFile(const QString& path) {
  QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
  // With content sniffing off, only the reader for the extension's format is used, so a file whose
  // contents do not match its extension fails instead of being decoded as another format.
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error(QStringLiteral("Cannot read the picture %1: %2")
                                 .arg(path, reader.errorString())
                                 .toStdString());
  m_image = std::move(image);
  update();
}

void ImageView::setImage(const QImage& image) {
  m_image = image;
  update();
}

QRect ImageView::pictureRect() const {
  if (m_image.isNull()) return {};
  QSize size = m_image.size();
  // Example: a 400x200 image in a 300x300 view scales to 300x150, so the top-left is (0, 75).
  size.scale(this->size(), Qt::KeepAspectRatio);
  const QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
  return QRect(topLeft, size);
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  if (m_image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(pictureRect(), m_image);
}

void ImageView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageView::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // The drop is accepted even when no URL is a local file; the signal fires only with at least one
  // path.
  event->acceptProposedAction();
  if (!paths.isEmpty()) emit filesDropped(paths);
}

void ImageView::mousePressEvent(QMouseEvent*) {
  emit pressed();
}

}  // namespace velmora
