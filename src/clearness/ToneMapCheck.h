#pragma once

#include <string>

#include "client/ClientRunner.h"

namespace velmora {

// Whether the client's "-filters" list names every filter the tone-mapping
// step uses. A line of the list is " FLAGS NAME  IN->OUT  DESCRIPTION"
// (" .SC zscale  V->V  Apply resizing, …"); only the name column counts,
// not a description that mentions one.
bool ListsToneMapFilters(const std::string& filtersOutput);

// Asks the client for its filters ("-hide_banner -filters") and sets
// `canToneMap`. False when the run failed or was cancelled: then nothing is
// known. `client` says how to run the client (pump, process layer, wait,
// cancel check).
bool CheckToneMapping(bool& canToneMap, ClientRun client = {});

}  // namespace velmora
