#pragma once

#include "ClientRunner.h"

namespace velmora {

// Runs the client with no words and passes when its banner says
// "ffmpeg version". A client that ends without it fails with no failure
// recorded; a failed step sets "001" to "004". `client` says how to run the
// client (pump, process layer, wait, cancel check).
bool CheckClient(ClientFailure& failure, ClientRun client = {});

}  // namespace velmora
