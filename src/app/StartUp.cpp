#include "StartUp.h"

#include <exception>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include "app/TerminationSignals.h"
#include "app/p_flash.h"
#include "client/CheckClient.h"
#include "ui/Dialogs.h"
#include "ui/ErrorReport.h"
#include "ui/p_about.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"

Q_LOGGING_CATEGORY(lcStartUp, "velmora.startup", QtWarningMsg)

namespace velmora {

std::unique_ptr<Forms> StartUp() {
  auto flash = std::make_unique<Tflash>();
  flash->show();
  flash->repaint();

  ClientFailure failure;
  ClientRun check;
  check.pump = [] { QCoreApplication::processEvents(); };
  const bool passed = CheckClient(failure, check);
  if (!passed) {
    qCDebug(lcStartUp) << "client check failed:" << failure.text().c_str();
    // The title is not set yet: the caption is the program's file name. The
    // splash stays on screen until the box is closed.
    dialogs().message(nullptr,
                      QStringLiteral("Client program error! ") +
                          QFile::decodeName(QByteArray::fromStdString(failure.text())),
                      QCoreApplication::applicationName(), MessageIcon::None);
    return nullptr;
  }

  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  auto forms = std::make_unique<Forms>();
  forms->main = std::make_unique<Tmain>();
  forms->progress = new Tprogress(forms->main->session(), forms->main.get());
  forms->about = new Tabout(forms->main.get());
  forms->main->attachForms(forms->progress, forms->about);
  flash->close();
  flash.reset();
  return forms;
}

void EndOnTerminationSignal(Tmain& main) {
  main.terminate();
  // Not quit(): that asks the windows to close, and a busy window refuses.
  // exit() ends every loop, nested ones included, once control reaches it.
  QCoreApplication::exit(0);
}

int RunVelmora(const std::string& file) {
  std::unique_ptr<Forms> forms = StartUp();
  if (!forms) return 0;
  forms->main->show();
  // Where the preview picture will live: the program's folder is not always writable.
  if (lcStartUp().isDebugEnabled()) {
    try {
      qCDebug(lcStartUp).noquote()
          << "preview picture:"
          << QFile::decodeName(QByteArray::fromStdString(forms->main->previewPath()));
    } catch (const std::exception& e) {
      qCDebug(lcStartUp).noquote() << "preview picture: none:" << e.what();
    }
  }
  // A termination signal cancels what runs, then the program ends.
  Tmain& main = *forms->main;
  const TerminationSignals termination([&main] { EndOnTerminationSignal(main); });
  qCDebug(lcStartUp).noquote() << "main window shown,"
                               << (QGuiApplication::isRightToLeft() ? "right to left"
                                                                    : "left to right");
  if (!file.empty()) {
    // Once the loop runs, so that the window is on screen and the load's
    // messages have their owner.
    QTimer::singleShot(0, &main,
                       [&main, path = QFile::decodeName(QByteArray::fromStdString(file))] {
                         Guarded([&] { main.openFromCommandLine(path); });
                         qCDebug(lcStartUp).noquote()
                             << "command line file"
                             << (main.mediaInfo().FileName.empty() ? "not loaded:" : "loaded:") << path;
                       });
  }
  QCoreApplication::exec();
  return 0;
}

}  // namespace velmora
