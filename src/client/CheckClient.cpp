#include "CheckClient.h"

#include "base/TextUtil.h"

namespace velmora {

bool CheckClient(ClientFailure& failure, ClientRun run) {
  run.args = {};
  run.prefix = "00";
  run.onChunk = [](const std::string&, const std::string& window) {
    return Contains(window, "ffmpeg version") ? ChunkVerdict::StopSuccess : ChunkVerdict::GoOn;
  };
  run.onEnd = [](const ClientExit&) { return false; };
  run.pumpAt = pump::E;
  run.timeLimitMs = 30000;  // a client that never prints its banner is no client
  return ClientRunner(run, failure);
}

}  // namespace velmora
