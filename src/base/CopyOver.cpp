#include "CopyOver.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/FileIdentity.h"

namespace velmora {

namespace {

constexpr std::size_t kBlock = 1u << 20;

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

std::string ErrorText() {
  return std::strerror(errno);
}

// Whether the file system of `fd` (holding `old`) takes `size` bytes in
// place of the old ones; says why not in `error`.
bool HasRoom(int fd, const struct stat& old, long long size, const std::string& path,
             std::string& error) {
  struct statvfs vfs {};
  if (fstatvfs(fd, &vfs) != 0) return true;  // nothing to go by: the reservation decides
  const unsigned long long room = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize +
                                  static_cast<unsigned long long>(old.st_blocks) * 512;
  if (static_cast<unsigned long long>(size) <= room) return true;
  error = "Not enough room to copy the output over " + path + ": " + std::to_string(size) +
          " bytes needed, " + std::to_string(room) + " available; the file was left as it was";
  return false;
}

// Reserves the blocks before anything is written, so that a full disk stops
// the copy before it starts rather than half-way.
bool Reserve(int fd, long long size, const std::string& path, std::string& error) {
  if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  if (errno != ENOSPC && errno != EDQUOT)
    return true;  // not supported here: the check above stands
  error = "Not enough room to copy the output over " + path + " (" + ErrorText() +
          "); the file was left as it was";
  return false;
}

bool CopyBytes(int from, int to, long long size, bool& touched) {
  std::vector<char> buf(kBlock);
  for (long long at = 0; at < size;) {
    const ssize_t got = pread(from, buf.data(), buf.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the output shrank under us
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      touched = true;
      const ssize_t put =
          pwrite(to, buf.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
  return true;
}

}  // namespace

bool CopyOver(int fromFd, const std::string& path, const struct stat& expected, std::string& error,
              bool& touched) {
  touched = false;
  const Fd to(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat now {};
  if (to.get() < 0 || fstat(to.get(), &now) != 0) {
    error = "Cannot open " + path + " to copy the output over it: " + ErrorText();
    return false;
  }
  if (!S_ISREG(now.st_mode) || !SameFile(now, expected)) {
    error = ChangedDuringConversion(path);
    return false;
  }
  struct stat from {};
  if (fstat(fromFd, &from) != 0) {
    error = "Cannot read the output: " + ErrorText();
    return false;
  }
  if (!HasRoom(to.get(), now, from.st_size, path, error)) return false;
  if (!Reserve(to.get(), from.st_size, path, error)) return false;
  const bool copied = CopyBytes(fromFd, to.get(), from.st_size, touched);
  touched = touched || copied;  // a shorter output cuts the old bytes off
  if (copied && ftruncate(to.get(), from.st_size) == 0 && fsync(to.get()) == 0) return true;
  error = "Copying the output over " + path + " failed: " + ErrorText();
  return false;
}

std::string ChangedDuringConversion(const std::string& place) {
  return "The file at " + place + " changed during the conversion; it was left as it is";
}

}  // namespace velmora
