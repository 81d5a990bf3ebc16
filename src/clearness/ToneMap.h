#pragma once

#include <string>

#include "client/VideoColours.h"

namespace velmora {

// The filters that bring a PQ or HLG video to SDR BT.709, TV range, 8-bit
// 4:2:0, for the eq to work on what an SDR screen shows; empty for any other
// video. Linear light at 100 cd/m² per unit, BT.709 primaries, then the
// Möbius curve: linear up to 0.7 of SDR white, highlights up to 1000 cd/m²
// rolled off smoothly into the rest, colours kept (desat=0). Every input
// property and the peak are stated, so the result depends on the pixels
// alone: a frame read back raw, without the source's side data, gives the
// same picture.
std::string ToneMapFilter(const VideoColours& colours);

// The filter names ToneMapFilter uses that a client may lack.
inline constexpr const char* kToneMapFilterNames[] = {"sidedata", "zscale", "tonemap"};

// Output options that tag the SDR copy as BT.709 instead of the source's HDR
// tags: "-color_primaries bt709 -color_trc bt709 -colorspace bt709
// -color_range tv".
inline constexpr const char* kSdrTags[] = {"-color_primaries", "bt709", "-color_trc",   "bt709",
                                           "-colorspace",      "bt709", "-color_range", "tv"};

// What the main window tells the user about an HDR video; empty for SDR.
std::string ColourNotice(const VideoColours& colours, bool clientCanToneMap);

}  // namespace velmora
