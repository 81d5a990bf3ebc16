#include "PartFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/PlaceCalls.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

constexpr int kAttempts = 100;
constexpr std::size_t kLetters = 6;

std::string RandomLetters() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kLetters] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the name only has to be free, and O_EXCL makes sure.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < kLetters; ++i)
      bytes[i] = static_cast<unsigned char>(now >> (i * 5));
  }
  std::string letters(kLetters, 'x');
  for (std::size_t i = 0; i < kLetters; ++i) letters[i] = kAlphabet[bytes[i] % 62];
  return letters;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of `text` without a UTF-8 letter cut off at its end.
std::size_t CompleteLetters(const std::string& text) {
  std::size_t lead = text.size();
  while (lead > 0 && IsContinuationByte(text[lead - 1])) --lead;
  if (lead == 0) return text.size();
  --lead;
  const unsigned char c = static_cast<unsigned char>(text[lead]);
  const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return text.size() - lead < length ? lead : text.size();
}

// The answers of a file system that lacks a call or one of its flags.
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// "NAME.part-XXXXXX.EXT" for `name`; NAME shortened so that the whole stays
// within the longest name a folder takes.
std::string PartName(const std::string& name, const std::string& letters) {
  constexpr std::size_t limit = 255;
  const std::string ext = PathExtension(name);
  std::string stem = name.substr(0, name.size() - ext.size());
  const std::string tail = ".part-" + letters + ext;
  if (stem.size() + tail.size() > limit) {
    stem.resize(tail.size() < limit ? limit - tail.size() : 0);
    stem.resize(CompleteLetters(stem));
  }
  return stem + tail;
}

}  // namespace

PartFile::~PartFile() = default;

bool PartFile::create(const std::string& folder, const std::string& name) {
  m_file.close();
  const int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string partName = PartName(name, RandomLetters());
    const int fd =
        openat(dirFd, partName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      m_path = folder + partName;
      m_file.hold(fd, std::move(partName), dirFd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int saved = errno;
  ::close(dirFd);
  errno = saved;
  return false;
}

bool PartFile::syncWithMode(mode_t mode, const struct stat* owner) {
  if (!m_file.held()) return false;
  const int fd = m_file.fd();
  // Best effort: root replacing a user's file gives it back to that user; a
  // group the user is not in stays as it is.
  if (owner != nullptr && fchown(fd, owner->st_uid, owner->st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), owner->st_gid);
  return fchmod(fd, mode) == 0 && fsync(fd) == 0;
}

bool PartFile::moveTo(const std::string& name, bool replace) {
  if (!m_file.held()) return false;
  const bool moved =
      replace ? CurrentPlaceCalls().rename(m_file.dirFd(), m_file.name().c_str(), name.c_str(), 0) == 0
              : moveWithoutReplacing(name);
  if (!moved) return false;
  const int dirFd = m_file.dirFd();
  // The new name is on the disk before anyone is told the output is there.
  fsync(dirFd);
  m_file.close();
  return true;
}

bool PartFile::moveWithoutReplacing(const std::string& name) {
  const PlaceCalls& calls = CurrentPlaceCalls();
  const int dirFd = m_file.dirFd();
  const char* partName = m_file.name().c_str();
  if (calls.rename(dirFd, partName, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!Unsupported(errno)) return false;
  // A file system without that flag: a hard link refuses to replace as well.
  if (calls.link(dirFd, partName, name.c_str()) == 0) {
    unlinkat(dirFd, partName, 0);
    return true;
  }
  if (errno != EPERM && !Unsupported(errno)) return false;
  // Neither (FUSE and network mounts): look, then rename. A file made at
  // `name` in the instant between the two would be replaced; that is the
  // most such a file system allows, and failing here would cost the user the
  // whole output instead.
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  return calls.rename(dirFd, partName, name.c_str(), 0) == 0;
}

void PartFile::remove() {
  if (stillNamed()) unlinkat(m_file.dirFd(), m_file.name().c_str(), 0);
  m_file.close();
}

}  // namespace velmora
