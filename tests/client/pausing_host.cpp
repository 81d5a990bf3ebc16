// A program that runs the client once through the runner, with its words
// from the command line, as the program would for a conversion the user
// pauses: it pauses the client at its first output and says "paused" on
// stdout, then reads its stdin. A line "resume" continues the client; the end
// of the input cancels the run. At the end it says how the client ended
// ("ended exit N", "ended signal N") and exits 0 exactly when the client
// exited with status 0.
//
// usage: pausing_host WORD...

#include <poll.h>
#include <unistd.h>

#include <string>

#include "client/ClientRunner.h"

namespace {

void Say(const std::string& line) {
  // Best effort: the reader may be gone already.
  [[maybe_unused]] const ssize_t n = write(1, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  velmora::ClientRun run;
  run.prefix = "09";
  for (int i = 1; i < argc; ++i) run.args.push_back(velmora::Opt(argv[i]));
  velmora::ClientControl control;
  run.control = &control;
  bool paused = false;
  bool inputEnded = false;
  std::string input;
  run.onChunk = [&](const std::string&, const std::string&) {
    if (!paused && control.pause()) {
      paused = true;
      Say("paused\n");
    }
    return velmora::ChunkVerdict::GoOn;
  };
  // The runner's idle wait, which also hears the test's commands.
  run.wait = [&](const velmora::WaitFor& what) {
    pollfd fds[3] = {
        {what.readFd, POLLIN, 0}, {what.pidfd, POLLIN, 0}, {inputEnded ? -1 : 0, POLLIN, 0}};
    poll(fds, 3, what.timeoutMs);
    if (fds[2].revents == 0) return;
    char buffer[256];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
      inputEnded = true;
      return;
    }
    input.append(buffer, static_cast<std::size_t>(n));
    if (input.find("resume\n") != std::string::npos) {
      input.clear();
      control.resume();
    }
  };
  run.cancelCheck = [&] { return inputEnded; };
  run.onEnd = [](const velmora::ClientExit& exit) {
    Say(exit.exited ? "ended exit " + std::to_string(exit.status) + "\n"
                    : "ended signal " + std::to_string(exit.signal) + "\n");
    return exit.normalZero();
  };
  velmora::ClientFailure failure;
  return velmora::ClientRunner(run, failure) ? 0 : 1;
}
