#pragma once

#include <vector>

#include "MediaStreams.h"
#include "Tffinfo.h"

namespace velmora {

// The absolute index of the video stream that is previewed and converted:
// among the video streams with a frame size that are not an attached picture
// (a cover), the one with the largest area, where the default one counts
// 5000000 pixels more, the first of equals. This is the client's own choice
// as far as its report shows it (5.1, 7.1 and 9.0 also weigh whether a stream
// had packets while it was probed, which the report does not say), so a file
// with one picture stream is rendered with the client's own words. -1 when
// there is no such stream (no video, only a cover, no size).
int RenderedVideoStream(const MediaListing& listing);

// The stream the words name: `info.VideoStream` when the input has more than
// one video stream (a cover counts), so that the client cannot render
// another; -1 when the client's own choice can only be that stream, or there
// is none to name.
int NamedVideoStream(const Tffinfo& info);

// The other video streams of an input whose stream is named, covers
// included, by absolute index; empty when none is named.
std::vector<int> OtherVideoStreams(const Tffinfo& info);

}  // namespace velmora
