/*
 * Builds the main window with its progress and about forms attached, plus helpers that drive it
 * with the fake client. loadWithFake scripts two client runs, a probe and a render, then loads the
 * file. waitForTheRunsEnd and wordAfter inspect what a run did.
 */
#include "MainFixture.h"

#include <QFile>
#include <QImage>
#include <QTimer>
#include <QtTest>

namespace velmora::test {

MainFixture::MainFixture() {
  m_main = std::make_unique<Tmain>();
  // Both forms are given the main window as parent; the fixture itself never deletes them.
  m_progress = new Tprogress(m_main->session(), m_main.get());
  m_about = new Tabout(m_main.get());
  m_main->attachForms(m_progress, m_about);
}

MainFixture::~MainFixture() {
  m_main.reset();
}

QString MainFixture::makeFile(const QString& name, const QByteArray& bytes) {
  const QString path = files.path() + QLatin1Char('/') + name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return path;
}

QString MainFixture::frameBitmap(int width, int height, QColor color) {
  const QString path =
      frames.path() +
      QStringLiteral("/frame-%1x%2-%3.bmp").arg(width).arg(height).arg(color.name().mid(1));
  if (!QFile::exists(path)) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    image.save(path, "BMP");
  }
  return path;
}

void MainFixture::loadWithFake(const QString& path, const QString& duration, int width,
                               int height) {
  client.clearRuns();
  // Run 1 prints the probe header and exits with status 1; run 2 copies the frame bitmap as the
  // rendered frame.
  client.setScript("--- run 1\n" + PrintCommand(ProbeOutput(path, duration, width, height)) +
                   "exit 1\n--- run 2\ncopy " + frameBitmap().toUtf8() + "\n");
  main().loadvideofile(path);
}

void MainFixture::waitForTheRunsEnd() {
  const QTimer* endMessage = Control<QTimer>(*m_main, "timer_endmsg");
  QTRY_VERIFY(!m_progress->timer_do->isActive() && !m_progress->timer_deletetrf->isActive() &&
              !endMessage->isActive());
}

QByteArray MainFixture::wordAfter(const QByteArray& option) const {
  const QList<QByteArray> words = lastWords();
  const qsizetype at = words.indexOf(option);
  // Returns empty when the option is absent or is the last word.
  return at >= 0 && at + 1 < words.size() ? words.at(at + 1) : QByteArray();
}

}  // namespace velmora::test
