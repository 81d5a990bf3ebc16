/*
 * Keeps one decoded frame in a raw file. prepare forgets any frame, claims and empties the file,
 * and records the source's identity and the position. After the render, keep checks the client's
 * report and the file before marking the frame held. holds then rechecks the source and the file
 * on each lookup, and drop resets all state and lets the file go.
 */
#include "FrameCache.h"

#include <sys/stat.h>

#include "client/ProbeMedia.h"

namespace velmora {

bool FrameCache::ReadSource(const std::string& fileName, Source& source) {
  struct stat st {};
  // Only a regular file counts; both times keep their nanoseconds, so a rewrite within the same
  // second still differs.
  if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  source.device = st.st_dev;
  source.inode = st.st_ino;
  source.size = st.st_size;
  source.modifiedSec = st.st_mtim.tv_sec;
  source.modifiedNsec = st.st_mtim.tv_nsec;
  source.changedSec = st.st_ctim.tv_sec;
  source.changedNsec = st.st_ctim.tv_nsec;
  return true;
}

bool FrameCache::holds(const std::string& fileName, const std::string& positionText) const {
  if (!m_held || fileName != m_fileName || positionText != m_position) return false;
  Source now;
  if (!ReadSource(fileName, now) || now != m_source) return false;
  return m_file.stillNamed() && m_file.size() == RawFrameBytes(m_properties);
}

std::string FrameCache::prepare(const std::string& dir, const std::string& fileName,
                                const std::string& positionText) {
  drop();
  // The source identity is taken before the render, so keep can tell a change made while the
  // client wrote.
  if (!ReadSource(fileName, m_source) || !ClaimInFolder(m_file, dir, "frame", ".raw")) return {};
  if (!m_file.truncate()) {
    m_file.release();
    return {};
  }
  m_fileName = fileName;
  m_position = positionText;
  m_filled = true;
  return m_file.path();
}

bool FrameCache::keep(const std::string& report) {
  if (!m_filled) return false;
  // This is cleared first, so a second keep without a new prepare fails.
  m_filled = false;
  // A name that reads like the client's report must not pose as it.
  FrameProperties properties;
  Source now;
  if (!ReadFrameProperties(WithoutEchoedPath(report, m_fileName), properties) ||
      !ReadSource(m_fileName, now) || now != m_source || !m_file.stillNamed() ||
      m_file.size() != RawFrameBytes(properties)) {
    drop();
    return false;
  }
  m_properties = properties;
  m_held = true;
  return true;
}

void FrameCache::drop() {
  m_held = false;
  m_filled = false;
  m_properties = {};
  m_fileName.clear();
  m_position.clear();
  m_source = {};
  // Emptied, so that a dropped frame takes no room, and let go: only a
  // frame held keeps its file open.
  if (m_file.held() && m_file.stillNamed()) m_file.truncate();
  m_file.release();
}

}  // namespace velmora
