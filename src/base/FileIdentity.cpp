/*
 * Small stat-based tests of what a path names and of whether two paths or two stat results are one
 * file; stat follows links throughout.
 */
#include "FileIdentity.h"

namespace velmora {

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Equal texts match even when no file exists there.
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return SameFile(sa, sb);
}

}  // namespace velmora
