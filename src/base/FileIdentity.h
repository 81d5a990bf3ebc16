#pragma once

#include <sys/stat.h>

#include <string>

namespace velmora {

// A path names an existing file; a folder does not count.
bool IsExistingFile(const std::string& path);

// A path names a folder (a link counts as what it names).
bool IsFolder(const std::string& path);

// Two looks at a file saw the same file: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// Two paths name the same file: equal texts, or (both existing) the same
// device and inode, so "../dir/clip.mp4" or a link to the source is caught.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace velmora
