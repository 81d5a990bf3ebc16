#include "UserDirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/FileIdentity.h"
#include "base/HomeFolder.h"

namespace velmora {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A value as the file writes it: "$HOME" or "$HOME/…" (home put in), or an
// absolute path; anything else does not count.
std::string ExpandValue(std::string_view value, const std::string& home) {
  constexpr std::string_view kHome = "$HOME";
  if (value.substr(0, kHome.size()) == kHome) {
    const std::string_view rest = value.substr(kHome.size());
    if (!rest.empty() && rest.front() != '/') return {};
    return home.empty() ? std::string() : home + std::string(rest);
  }
  return !value.empty() && value.front() == '/' ? std::string(value) : std::string();
}

// The quoted value of a `KEY="value"` line, without the quotes; the file
// writes a quote or backslash inside a value with a backslash before it.
bool QuotedValue(std::string_view text, std::string& value) {
  if (text.empty() || text.front() != '"') return false;
  value.clear();
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') return true;
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return false;
}

// The user-dirs file holds a few lines; more is no such file.
constexpr std::size_t kMaxUserDirsBytes = 1 << 20;

bool IsRegularFile(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// A regular file's text; empty for anything else. Opened without blocking,
// and checked again through the descriptor, since the name may have been
// replaced by a FIFO after the look.
std::string ReadRegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  if (IsRegularFile(fd)) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxUserDirsBytes) {
        text.clear();
        break;
      }
    }
  }
  close(fd);
  return text;
}

}  // namespace

std::string UserDirsEntry(std::string_view text, std::string_view key, const std::string& home) {
  std::string found;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, key.size()) != key || line.substr(key.size(), 1) != "=") continue;
    std::string value;
    if (QuotedValue(line.substr(key.size() + 1), value)) found = ExpandValue(value, home);
  }
  return found;
}

std::string UserDirsPath() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = HomeFolder() + "/.config";
  return config + "/user-dirs.dirs";
}

bool UserDirsSafeToRead() {
  struct stat st {};
  if (stat(UserDirsPath().c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return S_ISREG(st.st_mode);
}

std::string VideosFolder() {
  const std::string home = HomeFolder();
  const std::string named = UserDirsEntry(ReadRegularFile(UserDirsPath()), "XDG_VIDEOS_DIR", home);
  if (IsFolder(named)) return named;
  const std::string fromEnv = ExpandValue(Env("XDG_VIDEOS_DIR"), home);
  if (IsFolder(fromEnv)) return fromEnv;
  // Where the desktop puts it when no file names it.
  if (!home.empty() && IsFolder(home + "/Videos")) return home + "/Videos";
  return home;
}

std::string FirstOpenFolder(const std::function<std::string()>& desktopsVideos) {
  if (desktopsVideos && UserDirsSafeToRead()) {
    const std::string desktops = desktopsVideos();
    if (!desktops.empty() && IsFolder(desktops)) return desktops;
  }
  return VideosFolder();
}

}  // namespace velmora
