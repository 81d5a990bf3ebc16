#pragma once

#include <string>

#include "FrameProperties.h"
#include "base/ClaimedFile.h"

namespace velmora {

// The decoded frame at one position of one file, written raw by the render
// that first showed it, so that option changes at that position read it
// instead of seeking and decoding the source again. One frame at a time; it
// counts only while the file is unchanged (same device, inode, size,
// modification and change time) and the raw file holds exactly the bytes its properties
// imply. The raw file is claimed beside the preview file, under the same
// rules (locked, trusted only while its path still names it), and held open
// only while it holds a frame or one is being written.
class FrameCache {
 public:
  FrameCache() = default;
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // The frame of `fileName` at `positionText` is held and can be read.
  bool holds(const std::string& fileName, const std::string& positionText) const;
  const FrameProperties& properties() const { return m_properties; }
  const std::string& path() const { return m_file.path(); }

  // Empties the raw file (claimed in folder `dir` when none is held; any
  // form ClaimInFolder takes) for a render that writes the frame of `fileName` at `positionText`,
  // and forgets the frame held. Returns the path the client writes, or an empty text when no file
  // can be had (the render then goes without).
  std::string prepare(const std::string& dir, const std::string& fileName,
                      const std::string& positionText);
  // After that render wrote its preview: keeps the frame when the client's
  // report gives properties it can be read back with, the file holds their
  // bytes, and the source did not change meanwhile. Else it is dropped.
  bool keep(const std::string& report);
  // Forgets the frame held (a failed render, a new file or position).
  void drop();

  // A file's identity, as far as the frame is concerned.
  struct Source {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSec = 0;
    long long modifiedNsec = 0;
    // A rewrite in place with its modification time put back (touch -r)
    // still moves the change time, which no one can set.
    long long changedSec = 0;
    long long changedNsec = 0;
    bool operator==(const Source&) const = default;
  };
  // Reads it through the path; false when there is no such file.
  static bool ReadSource(const std::string& fileName, Source& source);

 private:
  ClaimedFile m_file;
  bool m_held = false;    // the frame below is whole and may be read
  bool m_filled = false;  // prepared: the key is that of the frame being written
  std::string m_fileName;
  std::string m_position;
  Source m_source;
  FrameProperties m_properties;
};

}  // namespace velmora
