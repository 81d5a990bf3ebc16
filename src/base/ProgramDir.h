#pragma once

#include <string>

namespace velmora {

// The folder of the running program file, with no trailing "/".
std::string ProgramDir();

}  // namespace velmora
