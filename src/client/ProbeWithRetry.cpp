#include "ProbeWithRetry.h"

#include "ClientRunner.h"
#include "ProbeMedia.h"

namespace velmora {

bool ProbeWithRetry(const std::string& path, std::string& failureCode, Tffinfo& info,
                    std::string& output, const std::function<void()>& pump, ProcessApi* api,
                    const std::function<bool()>& cancelled) {
  if (ProbeMedia(path, failureCode, info, output, pump, api, cancelled)) return true;
  if (failureCode == kNoAnswer || (cancelled && cancelled())) return false;
  return ProbeMedia(path, failureCode, info, output, pump, api, cancelled);
}

}  // namespace velmora
