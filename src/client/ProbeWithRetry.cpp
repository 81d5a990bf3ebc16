#include "ProbeWithRetry.h"

#include "ClientRunner.h"
#include "ProbeMedia.h"

namespace velmora {

bool ProbeWithRetry(const std::string& path, ClientFailure& failure, Tffinfo& info,
                    std::string& output, const std::function<void()>& pump, ProcessApi* api,
                    const std::function<bool()>& cancelled) {
  if (ProbeMedia(path, failure, info, output, pump, api, cancelled)) return true;
  if (failure.kind() == ClientFailure::Kind::TimeLimit || (cancelled && cancelled())) return false;
  return ProbeMedia(path, failure, info, output, pump, api, cancelled);
}

}  // namespace velmora
