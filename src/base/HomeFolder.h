#pragma once

#include <string>

namespace velmora {

// The user's home folder: $HOME when it is an absolute path, else the user
// database's entry for the effective user; empty when neither gives an
// absolute path.
std::string HomeFolder();

}  // namespace velmora
