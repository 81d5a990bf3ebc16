/*
 * Reads the position slider's maximum from the duration text and words the refusal of a path that
 * names no regular file.
 */
#include "LoadVerdict.h"

#include "base/TimeCode.h"

namespace velmora {

int LoadVerdict::positionMaximum() const {
  return PositionMaximum(duration);
}

std::string NotAFileText(FileKind kind, const std::string& path) {
  switch (kind) {
    case FileKind::Missing:
      return "There is no file of that name: " + path;
    case FileKind::Folder:
      return "This is a folder, not a video file: " + path;
    case FileKind::Fifo:
      return "This is a named pipe (FIFO), not a video file: " + path;
    case FileKind::CharacterDevice:
      return "This is a device, not a video file: " + path;
    case FileKind::BlockDevice:
      return "This is a disk device, not a video file: " + path;
    case FileKind::Socket:
      return "This is a socket, not a video file: " + path;
    // An empty text tells the load to go on to the probe.
    case FileKind::Regular:
    case FileKind::Unknown:
      break;
  }
  return {};
}

}  // namespace velmora
