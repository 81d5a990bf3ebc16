/*
 * Runs ProbeMedia up to twice, retrying only after a failure that was neither the time limit nor a
 * cancel.
 */
#include "ProbeWithRetry.h"

#include "ClientRunner.h"
#include "ProbeMedia.h"

namespace velmora {

bool ProbeWithRetry(const std::string& path, ClientFailure& failure, Tffinfo& info,
                    std::string& output, const ClientRun& client) {
  if (ProbeMedia(path, failure, info, output, client)) return true;
  if (failure.kind() == ClientFailure::Kind::TimeLimit ||
      (client.cancelCheck && client.cancelCheck()))
    return false;
  // Cleared so a second-try success leaves no failure.
  failure = ClientFailure{};
  return ProbeMedia(path, failure, info, output, client);
}

}  // namespace velmora
