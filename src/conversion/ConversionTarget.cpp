#include "ConversionTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/CacheFolder.h"
#include "base/CopyOver.h"
#include "base/FileIdentity.h"
#include "base/FileMode.h"
#include "base/LinkChain.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

std::string Appeared(const std::string& place) {
  return "A file appeared at " + place + " during the conversion; it was left as it is";
}

std::string CannotPlace() {
  return "Cannot put the output in place: " + std::string(std::strerror(errno));
}

std::string Kept(const std::string& path) {
  return "; the whole output was kept at " + path;
}

}  // namespace

ConversionTarget::ConversionTarget(std::string target, std::string cacheDir)
    : m_target(std::move(target)), m_mode(NewFileMode()) {
  const LinkEnd end = FollowLinks(m_target);
  // A loop of links, a device or a FIFO: the client writes it as it is.
  if (!end.readable || (end.exists && !S_ISREG(end.st.st_mode))) return;
  m_place = end.path;
  if (end.exists) {
    m_replacing = true;
    m_old = end.st;
    m_mode = end.st.st_mode & 07777;
  }
  chooseRoute(cacheDir);
}

void ConversionTarget::chooseRoute(const std::string& cacheDir) {
  const std::string name = placeName();
  if (m_part.create(PathFolder(m_place), name)) {
    m_route = Route::Beside;
    return;
  }
  // The folder takes no new file. A new target, or a file the client could
  // not write either: the client fails and says why, and nothing is lost.
  if (!m_replacing || faccessat(AT_FDCWD, m_place.c_str(), W_OK, AT_EACCESS) != 0) return;
  // Writing the file in place would lose it to a failed run: make the output
  // elsewhere and copy it over after success.
  const std::string cache = cacheDir.empty() ? UserCacheDir() : cacheDir;
  if (MakeOwnFolder(cache) && m_part.create(cache + "/", name)) {
    m_route = Route::CopyOver;
    return;
  }
  m_route = Route::Refused;
  m_refusal = "The folder of " + m_place +
              " takes no new file, and no cache folder can hold the output (tried " + cache + ")";
}

ConversionTarget::~ConversionTarget() {
  if (!m_done) abandon();
}

const std::string& ConversionTarget::writePath() const {
  static const std::string kNone;
  switch (m_route) {
    case Route::Direct:
      return m_target;
    case Route::Beside:
    case Route::CopyOver:
      return m_part.path();
    case Route::Refused:
      break;
  }
  return kNone;
}

std::string ConversionTarget::placeName() const {
  return m_place.substr(PathFolder(m_place).size());
}

bool ConversionTarget::commit(std::string& error) {
  m_done = true;
  switch (m_route) {
    case Route::Direct:
      return true;
    case Route::Beside:
      return commitBeside(error);
    case Route::CopyOver:
      return commitCopy(error);
    case Route::Refused:
      error = m_refusal;
      return false;
  }
  return false;
}

bool ConversionTarget::commitBeside(std::string& error) {
  if (!m_part.stillNamed()) {
    error = "The output " + m_part.path() + " was moved or replaced during the conversion";
    m_part.remove();
    return false;
  }
  // From here on the output is finished: whatever keeps it from its place,
  // it stays where it is and the message says where.
  if (!m_part.syncWithMode(m_mode, m_replacing ? &m_old : nullptr)) {
    error = CannotPlace() + Kept(m_part.path());
    return false;
  }
  // The file the user agreed to replace, and nothing else, is replaced.
  bool replace = false;
  struct stat now {};
  if (m_replacing && lstat(m_place.c_str(), &now) == 0) {
    if (!SameFile(now, m_old)) {
      error = ChangedDuringConversion(m_place) + Kept(m_part.path());
      return false;
    }
    replace = true;
  }
  if (m_part.moveTo(placeName(), replace)) return true;
  error = errno == EEXIST || errno == ENOTEMPTY ? Appeared(m_place) : CannotPlace();
  error += Kept(m_part.path());
  return false;
}

bool ConversionTarget::commitCopy(std::string& error) {
  bool touched = false;
  if (!m_part.stillNamed()) {
    error = "The output " + m_part.path() + " was moved or replaced during the conversion";
    return false;
  }
  if (CopyOver(m_part.fd(), m_place, m_old, error, touched)) {
    m_part.remove();
    return true;
  }
  // The finished output stays in the cache folder; when the old bytes are
  // lost already, it is all the user has.
  error += touched ? "; the file is incomplete, and the whole output was kept at " + m_part.path()
                   : Kept(m_part.path());
  return false;
}

void ConversionTarget::abandon() {
  m_done = true;
  if (m_route != Route::Beside && m_route != Route::CopyOver) return;
  const bool wroteSomething = m_part.size() > 0 && m_part.stillNamed();
  // What the client wrote stays at a new target's path, unless a file
  // appeared there meanwhile.
  if (m_route == Route::Beside && !m_replacing && wroteSomething &&
      m_part.syncWithMode(m_mode, nullptr) && m_part.moveTo(placeName(), false))
    return;
  m_part.remove();
}

}  // namespace velmora
