#include "ErrorReport.h"

#include <QApplication>

#include "ui/Dialogs.h"

namespace velmora {

void ReportError(const QString& text) {
  dialogs().message(QApplication::activeWindow(), text, QCoreApplication::applicationName(),
                    MessageIcon::Error);
}

void ReportException(std::exception_ptr error) noexcept {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      ReportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      ReportError(QStringLiteral("Unknown error"));
    }
  } catch (...) {
    // The report itself failed (no memory, say); there is nothing left to tell.
  }
}

}  // namespace velmora
