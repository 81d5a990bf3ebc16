/*
 * Finds the video stream the client renders and, when that stream has to be named, the other video
 * streams to leave out. RenderedVideoStream scores a listing's streams by area plus a bonus for
 * the default one, while NamedVideoStream and OtherVideoStreams work from a Tffinfo's VideoStream
 * and its streams.
 */
#include "VideoStreamChoice.h"

#include <string>

namespace velmora {

namespace {

// The width and height texts passed the probe's number test: whole numbers
// above zero within 32 bits, perhaps with a "+".
long long Pixels(const std::string& text) {
  long long value = 0;
  // Characters that are not digits, such as a leading "+", are skipped, so "+1280" gives 1280.
  for (const char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

}  // namespace

int RenderedVideoStream(const MediaListing& listing) {
  constexpr long long kDefaultWeight = 5000000;
  int chosen = -1;
  long long best = 0;
  for (const MediaStream& s : listing.streams) {
    if (s.kind != StreamKind::Video || s.has("attached pic") || s.width.empty() || s.height.empty())
      continue;
    const long long score =
        Pixels(s.width) * Pixels(s.height) + (s.has("default") ? kDefaultWeight : 0);
    // The strict ">" keeps the first of equal scores, and since best starts at 0 a stream scoring
    // 0 is never chosen.
    if (score > best) {
      best = score;
      chosen = s.index;
    }
  }
  return chosen;
}

int NamedVideoStream(const Tffinfo& info) {
  if (info.VideoStream < 0 || info.Streams.stream(info.VideoStream) == nullptr) return -1;
  return info.Streams.count(StreamKind::Video) > 1 ? info.VideoStream : -1;
}

std::vector<int> OtherVideoStreams(const Tffinfo& info) {
  std::vector<int> others;
  if (NamedVideoStream(info) < 0) return others;
  for (const MediaStream& s : info.Streams.streams)
    if (s.kind == StreamKind::Video && s.index != info.VideoStream) others.push_back(s.index);
  return others;
}

}  // namespace velmora
