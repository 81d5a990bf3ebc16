#pragma once

#include <string>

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
  // The first video stream's transfer and range.
  VideoColours Colours{};
  // The filters that bring an HDR video to SDR ahead of the eq, set by the
  // load once it knows the client has them; empty: the eq alone.
  std::string ToneMap{};
};

}  // namespace velmora
