#pragma once

#include <QPointer>
#include <memory>
#include <string>

namespace velmora {

class Tmain;
class Tprogress;
class Tabout;

// The windows the program runs with once the client check has passed.
struct Forms {
  std::unique_ptr<Tmain> main;
  Tprogress* progress = nullptr;  // owned by main
  Tabout* about = nullptr;        // owned by main
};

// Shows the splash, checks the client and, when it passes, titles the
// application and creates the windows (hidden). When the check fails it shows
// "Client program error! " with the code and returns no windows.
std::unique_ptr<Forms> StartUp();

// A termination signal: what runs is cancelled as Cancel would cancel it,
// then every message loop ends, so that the program ends with status 0 in
// any state, a modal box open included.
void EndOnTerminationSignal(Tmain& main);

// The program: StartUp, then the message loop until the main window closes.
// `file`, when given, is loaded once the main window is shown, as a file
// chosen in the open dialog. Exit status 0 either way.
int RunVelmora(const std::string& file = {});

}  // namespace velmora
