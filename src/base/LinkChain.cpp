/*
 * Walks a chain of symbolic links hop by hop with lstat and readlink, stopping at the first thing
 * that is not a link, at a missing target or at the hop limit. ReadLink grows its buffer until a
 * target fits. Canonical resolves the end through realpath, only its folder when the end does not
 * exist. Canonicalisation runs only after a link was followed.
 */
#include "LinkChain.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/TextUtil.h"

namespace velmora {

namespace {

constexpr int kMaxLinks = 40;  // what the kernel follows before it gives up

bool ReadLink(const std::string& path, std::string& target) {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    // A result as long as the buffer may be cut off, so only a shorter one is whole; otherwise the
    // buffer doubles, 256 then 512.
    if (static_cast<std::size_t>(n) < buf.size()) {
      target.assign(buf.data(), static_cast<std::size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string text(real);
  std::free(real);
  return text;
}

// The canonical form of a path whose folder exists; the path as it is when
// that folder cannot be resolved.
std::string Canonical(const std::string& path, bool exists) {
  if (exists) {
    const std::string real = RealPath(path);
    return real.empty() ? path : real;
  }
  const std::string folder = PathFolder(path);
  const std::string real = RealPath(folder.empty() ? "." : folder);
  if (real.empty()) return path;
  const std::string name = path.substr(folder.size());
  return real == "/" ? "/" + name : real + "/" + name;
}

}  // namespace

LinkEnd FollowLinks(const std::string& path) {
  LinkEnd end;
  end.path = path;
  for (int hop = 0;; ++hop) {
    if (lstat(end.path.c_str(), &end.st) != 0) {
      // A missing step leaves a dangling link that still counts as readable; any other lstat
      // failure does not.
      end.readable = errno == ENOENT;
      break;
    }
    if (!S_ISLNK(end.st.st_mode)) {
      end.exists = true;
      break;
    }
    std::string target;
    if (hop == kMaxLinks || !ReadLink(end.path, target) || target.empty()) {
      end.readable = false;
      return end;
    }
    end.viaLink = true;
    end.path = target.front() == '/' ? target : PathFolder(end.path) + target;
  }
  if (end.viaLink && end.readable) end.path = Canonical(end.path, end.exists);
  return end;
}

}  // namespace velmora
