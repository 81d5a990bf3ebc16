#pragma once

#include <string>

namespace velmora {

// Where a first open dialog starts: the Videos folder as the desktop names
// it (Qt's standard locations read user-dirs.dirs and fall back to
// ~/Videos), when that folder exists. Qt is asked only when the user-dirs
// file is absent or a regular file, since Qt would wait for ever on a FIFO
// there; otherwise, and when Qt's folder is missing, our own safe reading
// (VideosFolder) answers.
std::string DesktopVideosFolder();

}  // namespace velmora
