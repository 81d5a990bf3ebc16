#pragma once

#include <sys/stat.h>

#include <string>

namespace velmora {

// Copies the whole of the file open at `fromFd` over the file at `path`, in
// place, so that it keeps its inode, mode and owner; for a folder that takes
// no new file. Only while `path` still names the file `expected` (device and
// inode), and only when its file system has room for the new bytes (its free
// space plus what the old file takes): the room is reserved before the first
// byte is written where the file system allows. The bytes are on the disk
// when it returns true. On failure `error` says why and `touched` tells
// whether any of the old bytes were overwritten.
bool CopyOver(int fromFd, const std::string& path, const struct stat& expected, std::string& error,
              bool& touched);

// Says that the file at `place` was not the one expected any more, and that
// it was left as it is.
std::string ChangedDuringConversion(const std::string& place);

}  // namespace velmora
