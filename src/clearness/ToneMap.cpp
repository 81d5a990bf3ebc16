#include "ToneMap.h"

namespace velmora {

namespace {

const char* TransferName(HdrTransfer transfer) {
  return transfer == HdrTransfer::Pq ? "smpte2084" : "arib-std-b67";
}

const char* Kind(HdrTransfer transfer) {
  return transfer == HdrTransfer::Pq ? "HDR video (PQ)" : "HDR video (HLG)";
}

}  // namespace

std::string ToneMapFilter(const VideoColours& colours) {
  if (colours.transfer == HdrTransfer::None) return {};
  // The mastering display and light level data go first: 7.1 and later carry
  // a frame's data into the copy's container, which would still call the
  // SDR copy HDR.
  return std::string(
             "sidedata=mode=delete:type=MASTERING_DISPLAY_METADATA,"
             "sidedata=mode=delete:type=CONTENT_LIGHT_LEVEL,zscale=tin=") +
         TransferName(colours.transfer) +
         ":min=bt2020nc:pin=bt2020:rin=" + (colours.fullRange ? "pc" : "tv") +
         ":t=linear:p=bt709:npl=100,format=gbrpf32le,"
         "tonemap=mobius:param=0.7:peak=10:desat=0,"
         "zscale=tin=linear:pin=bt709:t=bt709:m=bt709:r=tv,format=yuv420p";
}

std::string ColourNotice(const VideoColours& colours, bool clientCanToneMap) {
  if (colours.transfer == HdrTransfer::None) return {};
  if (clientCanToneMap)
    return std::string(Kind(colours.transfer)) +
           ": the preview and the copy are made in SDR (BT.709), as ordinary screens show it.";
  return std::string(Kind(colours.transfer)) +
         ": this ffmpeg cannot map it to SDR, so its colours will look washed out.";
}

}  // namespace velmora
