#pragma once

#include <string>
#include <string_view>

#include "MediaStreams.h"

namespace velmora {

// The input's own lines in the client's report, e.g.
//
//   Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':
//     Metadata:
//       title           : Talk (Duration: 45 min, Q&A)
//     Duration: 00:01:00.00, start: 0.000000, bitrate: 1205 kb/s
//     Chapters:
//       Chapter #0:0: start 0.000000, end 30.000000
//     Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive),
//       640x360 [SAR 1:1 DAR 16:9], 1000 kb/s, 30 fps, 30 tbr, 15360 tbn (default)
//       Metadata:
//         handler_name    : VideoHandler
//       Side data:
//         displaymatrix: rotation of -90.00 degrees
//
// The block of input #0 runs from its "Input #0, " line to the next line
// that is not indented. Its own lines are the lines one level in ("Duration:
// ", "Stream #0:N", "Chapters:"), and the stream lines of a stream group or
// a program; a stream's side data is the stream's own. Everything within a
// "Metadata:" block is the file's text: titles, comments, tags, which may
// read like any of those lines. The file's text never counts as a figure,
// and neither does a stream's language (its tag, printed in the stream line).
struct InputLines {
  // The Duration lines and the stream lines, as printed (without a stream's
  // language) and in the order printed, each ended by "\n".
  std::string figures;
  MediaListing listing;
};

// Reads the block of input #0 from `report`, the client's output without the
// names it echoes. Empty when the report has no "Input #0, " line.
InputLines ReadInputLines(std::string_view report);

}  // namespace velmora
