#include "VideoColours.h"

#include "InputLines.h"
#include "VideoStreamChoice.h"

namespace velmora {

namespace {

// "tv, bt2020nc/bt2020/smpte2084, progressive": the details in the brackets
// that follow the pixel format without a space (a profile or a codec tag in
// brackets stands after a space).
std::string_view ColourDetails(std::string_view line) {
  const std::size_t video = line.find(": Video: ");
  if (video == std::string_view::npos) return {};
  for (std::size_t open = line.find('(', video); open != std::string_view::npos;
       open = line.find('(', open + 1)) {
    if (line[open - 1] == ' ') continue;
    const std::size_t close = line.find(')', open);
    if (close == std::string_view::npos) return {};
    return line.substr(open + 1, close - open - 1);
  }
  return {};
}

HdrTransfer TransferOf(std::string_view name) {
  if (name == "smpte2084") return HdrTransfer::Pq;
  if (name == "arib-std-b67") return HdrTransfer::Hlg;
  return HdrTransfer::None;
}

}  // namespace

VideoColours StreamLineColours(std::string_view streamLine) {
  VideoColours colours;
  std::string_view details = ColourDetails(streamLine);
  while (!details.empty()) {
    const std::size_t comma = details.find(", ");
    const std::string_view item = details.substr(0, comma);
    details = comma == std::string_view::npos ? std::string_view() : details.substr(comma + 2);
    if (item == "pc") {
      colours.fullRange = true;
      continue;
    }
    // "matrix/primaries/transfer", or one name for all three.
    const std::size_t slash = item.rfind('/');
    const HdrTransfer transfer =
        TransferOf(slash == std::string_view::npos ? item : item.substr(slash + 1));
    if (transfer != HdrTransfer::None) colours.transfer = transfer;
  }
  return colours;
}

VideoColours ReadVideoColours(const std::string& report) {
  const MediaListing listing = ReadInputLines(report).listing;
  const MediaStream* video = listing.stream(RenderedVideoStream(listing));
  return video != nullptr ? video->colours : VideoColours{};
}

}  // namespace velmora
