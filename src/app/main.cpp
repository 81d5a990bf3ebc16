#include <QLoggingCategory>

#include <unistd.h>

#include <cerrno>

#include <iostream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/StartUp.h"
#include "client/ClientRunner.h"
#include "ui/FormSupport.h"

Q_LOGGING_CATEGORY(lcClient, "velmora.client", QtWarningMsg)

namespace {

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Qt starts: --help and --version need no window and no display.
  const velmora::CommandLine command =
      velmora::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), CurrentFolder());
  if (const int status = velmora::FinishCommand(command, std::cout, std::cerr); status >= 0)
    return status;
  // Qt reads its options only from the words before "--": a file after it
  // named like one ("-reverse") stays a file.
  int qtArgc = 1 + static_cast<int>(command.qtWords);
  velmora::Application app(qtArgc, argv);
  velmora::LoadResources();
  // Each client run, when asked for with QT_LOGGING_RULES="velmora.client.debug=true".
  if (lcClient().isDebugEnabled()) {
    velmora::SetClientTraceHook([](const velmora::ClientTrace& t) {
      qCDebug(lcClient).noquote() << t.program.c_str() << t.argumentText.c_str() << "|"
                                  << QString::number(t.seconds, 'f', 3) << "s |" << t.ending.c_str()
                                  << "|" << (t.success ? "success" : "failure")
                                  << t.failureCode.c_str();
    });
  }
  return velmora::RunVelmora(command.file);
}
