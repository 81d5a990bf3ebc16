#pragma once

#include <string>

#include "client/ArgumentList.h"

namespace velmora {

// What a decoded frame written raw needs to be read back as the very frame
// the decoder gave: its pixel format, size and colour properties, as the
// client names them.
struct FrameProperties {
  std::string pixelFormat;
  int width = 0;
  int height = 0;
  std::string range = "unknown";
  std::string space = "unknown";
  std::string primaries = "unknown";
  std::string transfer = "unknown";

  bool operator==(const FrameProperties&) const = default;
};

// Reads the properties of the first output's video stream from the client's
// report, e.g. "  Stream #0:0: Video: rawvideo (I420 / 0x30323449),
// yuv420p(pc, bt709/unknown/smpte170m, progressive), 160x120 [SAR 1:1 DAR
// 4:3], …" under "Output #0, rawvideo, to '…':". False when there is no such
// line or any property is one the frame cannot be read back with unchanged:
// a pixel format not known here, an interlaced field order, a detail not
// understood.
bool ReadFrameProperties(const std::string& report, FrameProperties& properties);

// The bytes one raw frame with these properties takes; -1 for a pixel format
// not known here.
long long RawFrameBytes(const FrameProperties& properties);

// The input words that read `rawPath` back with these properties:
// "-f rawvideo -pixel_format P -video_size WxH -color_range R -colorspace C
// -color_primaries P -color_trc T -i \"RAW\"".
ArgumentList RawFrameInput(const FrameProperties& properties, const std::string& rawPath);

}  // namespace velmora
