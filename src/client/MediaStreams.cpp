/*
 * Answers lookups on a stream listing: whether a stream has a disposition, the stream with a given
 * index, and how many streams are of one kind.
 */
#include "MediaStreams.h"

#include <algorithm>

namespace velmora {

bool MediaStream::has(std::string_view disposition) const {
  return std::find(dispositions.begin(), dispositions.end(), disposition) != dispositions.end();
}

const MediaStream* MediaListing::stream(int index) const {
  // The binary search relies on streams being sorted by index, which ReadInputLines does.
  const auto at = std::lower_bound(streams.begin(), streams.end(), index,
                                   [](const MediaStream& s, int i) { return s.index < i; });
  return at != streams.end() && at->index == index ? &*at : nullptr;
}

int MediaListing::count(StreamKind kind) const {
  return static_cast<int>(std::count_if(streams.begin(), streams.end(),
                                        [kind](const MediaStream& s) { return s.kind == kind; }));
}

}  // namespace velmora
