#include "ClaimedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

ClaimedFile::~ClaimedFile() {
  release();
}

void ClaimedFile::release() {
  m_file.close();  // also lets go of the lock
}

ClaimedFile::Claim ClaimedFile::claim(const std::string& path) {
  release();
  // Non-blocking: a FIFO or a device planted at the path must not hang the open.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0)
    return errno == ELOOP || errno == EISDIR || errno == ENXIO ? Claim::Refused : Claim::Failed;
  struct stat st {};
  // A second name (a hard link) would make an emptied frame someone else's loss.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid()) {
    close(fd);
    return Claim::Refused;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return Claim::Busy;
  }
  m_file.hold(fd, path);
  if (stillNamed()) return Claim::Taken;
  release();  // replaced between the open and the lock
  return Claim::Refused;
}

bool ClaimedFile::stillNamed() const {
  struct stat held {};
  return m_file.stillNamed() && fstat(m_file.fd(), &held) == 0 && held.st_nlink == 1;
}

bool ClaimedFile::truncate() {
  return m_file.held() && ftruncate(m_file.fd(), 0) == 0;
}

bool ClaimInFolder(ClaimedFile& file, const std::string& dir, const std::string& stem,
                   const std::string& extension) {
  constexpr int kMaxCopies = 64;
  for (int copy = 1; copy <= kMaxCopies; ++copy) {
    const std::string name = copy == 1 ? stem : stem + "-" + std::to_string(copy);
    // `dir` may be given as PathFolder gives it: with its closing "/", or
    // empty for the current folder.
    const std::string folder = dir.empty() ? "./" : dir.back() == '/' ? dir : dir + "/";
    switch (file.claim(folder + name + extension)) {
      case ClaimedFile::Claim::Taken:
        return true;
      case ClaimedFile::Claim::Failed:
        return false;
      case ClaimedFile::Claim::Busy:  // another running copy holds this one
      case ClaimedFile::Claim::Refused:
        break;
    }
  }
  return false;
}

}  // namespace velmora
