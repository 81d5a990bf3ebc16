#pragma once

#include <functional>
#include <string>

#include "client/ProcessApi.h"

namespace velmora {

// Whether the client's "-filters" list names every filter the tone-mapping
// step uses. A line of the list is " FLAGS NAME  IN->OUT  DESCRIPTION"
// (" .SC zscale  V->V  Apply resizing, …"); only the name column counts,
// not a description that mentions one.
bool ListsToneMapFilters(const std::string& filtersOutput);

// Asks the client for its filters ("-hide_banner -filters") and sets
// `canToneMap`. False when the run failed: then nothing is known.
bool CheckToneMapping(bool& canToneMap, std::function<void()> pump = {}, ProcessApi* api = nullptr);

}  // namespace velmora
