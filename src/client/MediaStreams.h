#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VideoColours.h"

namespace velmora {

// The kind the client names a stream by ("Video:", "Audio:", ...).
enum class StreamKind { Video, Audio, Subtitle, Data, Attachment, Unknown };

// One stream of the input, as its own line in the client's report gives it,
// e.g. "  Stream #0:1[0x2](eng): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz,
// stereo, fltp, 128 kb/s (default)". Texts are as printed; empty when the
// line does not print them.
struct MediaStream {
  int index = -1;  // N of "#0:N": the stream's absolute index in the input
  StreamKind kind = StreamKind::Unknown;
  std::string codec;     // "aac": the codec's name, without profile or tag
  std::string language;  // "eng": what the brackets after the index hold
  // "default", "forced", "attached pic", ...: the dispositions the line
  // ends with, in the order printed.
  std::vector<std::string> dispositions;
  std::string bitrate;  // "128": the figure of the stream's own "N kb/s"

  // Video: the frame size (digits as printed), the display rotation its side
  // data gives (whole degrees) and its colours.
  std::string width;
  std::string height;
  int rotation = 0;
  VideoColours colours{};

  // Audio: "44100" of "44100 Hz", and the channel layout ("stereo", "5.1(side)").
  std::string sampleRate;
  std::string channelLayout;

  bool has(std::string_view disposition) const;
  bool operator==(const MediaStream&) const = default;
};

// What the input's own lines say of the file as a whole, and its streams.
struct MediaListing {
  std::string format;                // "mov,mp4,m4a,3gp,3g2,mj2" of "Input #0, mov,mp4,..., from"
  bool chapters = false;             // the input lists chapters ("Chapters:")
  std::vector<MediaStream> streams;  // by index, each index once

  // The stream with absolute index `index`; null when there is none.
  const MediaStream* stream(int index) const;
  int count(StreamKind kind) const;
  bool operator==(const MediaListing&) const = default;
};

}  // namespace velmora
