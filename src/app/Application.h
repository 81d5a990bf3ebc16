#pragma once

#include <QApplication>

#include "ui/ErrorReport.h"

namespace velmora {

// The application object: an error that escapes an event handler is shown by
// the default error report and the program goes on.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velmora
