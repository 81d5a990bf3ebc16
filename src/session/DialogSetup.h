#pragma once

#include <string>

namespace velmora {

// How a file dialog opens: its type list (entries "description|patterns|"),
// the extension added to a name typed without one, and the folder it
// starts in.
struct DialogSetup {
  std::string filter;
  std::string defaultExt;
  std::string folder;
};

}  // namespace velmora
