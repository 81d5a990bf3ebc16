/*
 * Owns a file descriptor, and optionally a folder descriptor, together with the name that reaches
 * the file, and checks that the name still leads to the held inode.
 */
#include "HeldFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileIdentity.h"

namespace velmora {

HeldFile::~HeldFile() {
  close();
}

void HeldFile::hold(int fd, std::string name, int dirFd) {
  // Closes whatever was held before, so holding twice leaks no descriptor.
  close();
  m_fd = fd;
  m_dirFd = dirFd;
  m_name = std::move(name);
}

void HeldFile::close() {
  if (m_fd >= 0) ::close(m_fd);
  if (m_dirFd >= 0) ::close(m_dirFd);
  m_fd = -1;
  m_dirFd = -1;
  m_name.clear();
}

bool HeldFile::stillNamed() const {
  struct stat held {};
  struct stat named {};
  if (m_fd < 0 || fstat(m_fd, &held) != 0) return false;
  const int at = m_dirFd >= 0 ? m_dirFd : AT_FDCWD;
  // With AT_SYMLINK_NOFOLLOW, a link placed at the name fails the regular-file test.
  if (fstatat(at, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(named.st_mode) && SameFile(named, held);
}

long long HeldFile::size() const {
  struct stat st {};
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace velmora
