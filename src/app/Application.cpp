#include "Application.h"

#include "client/ClientRunner.h"
#include "ui/EventLoopWait.h"

namespace velmora {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Client runs wait inside the event loop: no wake-ups while the client is
  // silent, and a click on Cancel ends the wait at once.
  SetDefaultClientWait(EventLoopWait);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

}  // namespace velmora
