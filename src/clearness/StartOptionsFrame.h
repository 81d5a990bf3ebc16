#pragma once

#include <string>

#include "clearness/FrameCache.h"

namespace velmora {

// Which picture with the start options the before/after comparison holds:
// the one of a file, as it is on disk, at one position and frame width. Any
// change asks for a new render; the same asks for none.
class StartOptionsFrame {
 public:
  bool known(const std::string& fileName, const std::string& positionText, int frameWidth) const;
  // After a render of that picture; reads the file's identity now.
  void remember(const std::string& fileName, const std::string& positionText, int frameWidth);
  void forget() { m_held = false; }

 private:
  bool m_held = false;
  std::string m_fileName;
  std::string m_position;
  int m_width = 0;
  FrameCache::Source m_source;
};

}  // namespace velmora
