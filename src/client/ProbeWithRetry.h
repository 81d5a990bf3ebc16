#pragma once

#include <string>

#include "ClientFailure.h"
#include "ClientRunner.h"
#include "Tffinfo.h"

namespace velmora {

// The load's probe: ProbeMedia, run once more when it fails, since a client
// may fail once on a file that is still being written or a slow mount. A
// client that had to be ended for its silence is not started again: it would
// only keep the window waiting as long once more, nor is a cancelled one.
// `failure` tells the last try: a success on the second try leaves none.
bool ProbeWithRetry(const std::string& path, ClientFailure& failure, Tffinfo& info,
                    std::string& output, const ClientRun& client = {});

}  // namespace velmora
