#include "ProbeWithRetry.h"

#include "ClientRunner.h"
#include "ProbeMedia.h"

namespace velmora {

bool ProbeWithRetry(const std::string& path, std::string& failureCode, Tffinfo& info,
                    std::string& output, const std::function<void()>& pump, ProcessApi* api) {
  if (ProbeMedia(path, failureCode, info, output, pump, api)) return true;
  if (failureCode == kNoAnswer) return false;
  return ProbeMedia(path, failureCode, info, output, pump, api);
}

}  // namespace velmora
