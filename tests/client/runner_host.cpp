// A program that runs the client once through the runner and copies what it
// prints to its own stdout, so that a test can kill the program mid-run and
// see what becomes of the client.

#include <unistd.h>

#include <string>

#include "client/ClientRunner.h"

int main() {
  velmora::ClientRun run;
  run.prefix = "09";
  run.onChunk = [](const std::string& chunk, const std::string&) {
    // Best effort: the reader may be gone already.
    [[maybe_unused]] const ssize_t n = write(1, chunk.data(), chunk.size());
    return velmora::ChunkVerdict::GoOn;
  };
  run.onEnd = [](const velmora::ClientExit& exit) { return exit.normalZero(); };
  velmora::ClientFailure code;
  return velmora::ClientRunner(run, code) ? 0 : 1;
}
