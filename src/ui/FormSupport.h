#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QString>
#include <string>

class QWidget;

// What the forms share: the message pump of their client runs, the passage
// between the core's 8-bit texts and Qt's, the program's typeface, its
// pictures and where its windows open.
namespace velmora {

// Registers the program's pictures (the library that holds them is static).
// Called once, by the program's main and by the tests' mains.
void LoadResources();

// Puts a window in the middle of the primary screen's free area.
void CentreOnScreen(QWidget& window);

// Keeps a control that only holds data for the program (drawn invisible)
// out of what screen readers meet: they see it as invisible.
void HideFromAssistiveTechnology(QWidget& control);

// Handles what is pending, then returns: the pump of a client run.
inline void PumpMessages() {
  QCoreApplication::processEvents();
}

// File names and client output are bytes; Qt shows them decoded as the
// system decodes file names.
inline QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The details of a failed client run (ClientTranscript::details), as the
// user reads them: its words and output are mostly UTF-8 whatever the locale
// says.
inline QString ClientDetails(const std::string& details) {
  return QString::fromUtf8(details);
}

inline std::string ToBytes(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

inline QFont Verdana(int points) {
  return QFont(QStringLiteral("Verdana"), points);
}

inline QFont VerdanaPixels(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace velmora
