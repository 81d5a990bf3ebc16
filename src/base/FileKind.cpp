/*
 * Sorts what a path names into one FileKind with a single stat, which follows links.
 */
#include "FileKind.h"

#include <sys/stat.h>

#include <cerrno>

namespace velmora {

FileKind KindOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
  if (S_ISCHR(st.st_mode)) return FileKind::CharacterDevice;
  if (S_ISBLK(st.st_mode)) return FileKind::BlockDevice;
  if (S_ISSOCK(st.st_mode)) return FileKind::Socket;
  return FileKind::Unknown;
}

}  // namespace velmora
