#pragma once

#include <functional>

namespace velmora {

// The two calls that put a part file in place without replacing anything,
// as renameat2 and linkat take them. Tests give calls that fail as some file
// systems do (FUSE and network mounts answer EINVAL and EPERM).
struct PlaceCalls {
  std::function<int(int dirFd, const char* from, const char* to, unsigned flags)> rename;
  std::function<int(int dirFd, const char* from, const char* to)> link;
};

// The calls in use; the system's unless a test set others.
const PlaceCalls& CurrentPlaceCalls();
// Empty members: the system's call.
void SetPlaceCalls(PlaceCalls calls);

}  // namespace velmora
