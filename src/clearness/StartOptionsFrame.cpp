/*
 * Decides whether the held start-options picture still matches a request: name, position and width
 * must match, and so must the file's identity on disk as FrameCache reads it.
 */
#include "StartOptionsFrame.h"

namespace velmora {

bool StartOptionsFrame::known(const std::string& fileName, const std::string& positionText,
                              int frameWidth) const {
  if (!m_held || fileName != m_fileName || positionText != m_position || frameWidth != m_width)
    return false;
  FrameCache::Source now;
  // A file whose identity cannot be read now counts as changed.
  return FrameCache::ReadSource(fileName, now) && now == m_source;
}

void StartOptionsFrame::remember(const std::string& fileName, const std::string& positionText,
                                 int frameWidth) {
  // An unreadable identity leaves nothing held, so known stays false.
  m_held = FrameCache::ReadSource(fileName, m_source);
  m_fileName = fileName;
  m_position = positionText;
  m_width = frameWidth;
}

}  // namespace velmora
