#pragma once

#include <string>

#include "base/FileKind.h"
#include "client/ClientFailure.h"

namespace velmora {

// What a load came to, for the window to show.
struct LoadVerdict {
  enum class Kind {
    NameLost,   // the name came through the toolkit's decoding damaged
    NotAFile,   // not a regular file: a folder, a FIFO, a device, nothing
    Cancelled,  // Esc or a termination signal ended it: nothing is said
    Failed,     // the probe failed
    Loaded,
  };
  Kind kind = Kind::Failed;
  // NotAFile: what the path names, for "File load error! " + this.
  std::string refusal;
  // Failed: why, with the probe's transcript.
  ClientFailure failure;

  // Loaded: what the user is told of the video's colours (empty for SDR),
  // and whether an HDR video gets its tone map (else its colours will look
  // washed out).
  std::string colourNotice;
  bool toneMapped = false;
  // Loaded: the type test passed, so the position slider spans the video.
  bool typeAccepted = false;
  std::string duration;
  // The position slider's maximum: the duration in hundredths of a second.
  // Throws NotANumber when the duration does not read; asked only once the
  // window shows the file, so that such an error reaches the report then.
  int positionMaximum() const;
};

// Why a load refuses a path that names no regular file, before any client
// starts: "This is a folder, not a video file: PATH", and so on for a FIFO,
// a device, a socket or nothing. Empty for a regular file, or one that could
// not be looked at (the probe then says why).
std::string NotAFileText(FileKind kind, const std::string& path);

}  // namespace velmora
