#pragma once

#include <string>

namespace velmora {

// The Videos folder as the desktop names it: Qt's standard locations, which
// read user-dirs.dirs and fall back to ~/Videos. Qt would wait for ever on a
// FIFO there; FirstOpenFolder asks this only when the file is safe to read.
std::string DesktopVideosFolder();

}  // namespace velmora
