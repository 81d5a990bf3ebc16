#pragma once

#include <sys/stat.h>

#include <string>

namespace velmora {

// Where a write to a path lands when its last part is a symbolic link.
struct LinkEnd {
  std::string path;      // the path itself when it is no link
  bool viaLink = false;  // at least one link was followed
  bool exists = false;   // something that is not a link stands at `path`
  bool readable = true;  // false: a loop of links, or a step that cannot be read
  struct stat st {};     // of what stands at `path`, when it exists
};

// Follows the links of the last part of `path`, link by link (a relative
// target counts from the link's own folder), to the first thing that is not
// a link or to nothing (a dangling link). The end of a chain is given in its
// canonical form, so that its folder is a real one; a path that is no link
// is given as it is.
LinkEnd FollowLinks(const std::string& path);

}  // namespace velmora
