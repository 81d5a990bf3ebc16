#pragma once

#include <string>
#include <string_view>

namespace velmora {

// A file name as the client prints it in its report: it shows the control
// bytes 0x01-0x07 and 0x0E-0x1F as "?" (tab, line ends and the rest as they are).
std::string AsClientPrints(std::string_view name);

}  // namespace velmora
