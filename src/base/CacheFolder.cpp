/*
 * Finds and makes the per-user cache folder, and checks that a folder belongs to the effective
 * user alone before it is used.
 */
#include "CacheFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/HomeFolder.h"

namespace velmora {

namespace {

bool MakeDirs(const std::string& dir) {
  // Makes each prefix that ends before a '/', starting after the leading one, and then the whole
  // path: "/a/b" makes "/a", then "/a/b". A part that already exists is passed over.
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string partial = dir.substr(0, slash);
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string UserCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/velmora";
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  // A home of "/" gives "/.cache/velmora", not "//.cache/velmora".
  return (home == "/" ? std::string() : home) + "/.cache/velmora";
}

bool IsOwnFolder(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakeOwnFolder(const std::string& dir) {
  if (dir.empty()) return false;
  return MakeDirs(dir) && IsOwnFolder(dir);
}

}  // namespace velmora
