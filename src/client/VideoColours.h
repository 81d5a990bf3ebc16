#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The transfer a video stream is tagged with, as far as it matters here:
// the two HDR ones phones record, or anything an SDR screen shows as is.
enum class HdrTransfer { None, Pq, Hlg };

// What the probe learns of a video stream's colours.
struct VideoColours {
  HdrTransfer transfer = HdrTransfer::None;
  bool fullRange = false;  // "pc": samples span 0..max instead of the TV range

  bool operator==(const VideoColours&) const = default;
};

// The colour details of one video stream line, e.g. "  Stream #0:0[0x1]:
// Video: hevc (Main 10) (hvc1 / 0x31637668), yuv420p10le(tv, bt2020nc/bt2020/
// smpte2084, progressive), 1280x720, …": the brackets right after the pixel
// format hold the range, then the matrix, primaries and transfer (one name
// when all three are the same).
VideoColours StreamLineColours(std::string_view streamLine);

// The colours of the video stream the client renders (see
// RenderedVideoStream), read from its own line in `report`, the client's
// output without the names it echoes. Only an input's own stream line
// counts, so metadata such as a title cannot pass for one.
VideoColours ReadVideoColours(const std::string& report);

}  // namespace velmora
