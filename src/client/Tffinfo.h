#pragma once

#include <string>

#include "MediaStreams.h"
#include "VideoColours.h"

namespace velmora {

// What the probe learnt of the loaded file, as texts exactly as the client
// printed them. An empty FileName means no file is loaded.
class Tffinfo {
 public:
  std::string FileName;
  std::string Duration;
  std::string Bitrate;
  std::string VideoBitrate;
  std::string Width;
  std::string Height;
  int Rotation = 0;  // display rotation in degrees; Width and Height stay as stored
  // The rendered video stream's transfer and range.
  VideoColours Colours{};
  // The filters that bring an HDR video to SDR ahead of the eq, set by the
  // load once it knows the client has them; empty: the eq alone.
  std::string ToneMap{};
  // The input's format, chapters and streams, as its own lines list them.
  MediaListing Streams{};
  // The absolute index (N of "#0:N") of the video stream that the preview
  // and the conversion render, whose frame size, rotation and colours these
  // are (RenderedVideoStream); -1 when the input has none.
  int VideoStream = -1;
};

}  // namespace velmora
