/*
 * Reads the client's progress lines and tells whether a marker in its output lies outside the file
 * names it echoes. ReadProgress splits the text between "time=" and "bitrate=" as a time code and
 * derives the gauge and label from it. ContainsOutsideNames checks each place the marker occurs
 * against every name, in its own form and as the client prints it.
 */
#include "ProgressChunk.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "base/TextUtil.h"
#include "base/TimeCode.h"
#include "client/AsClientPrints.h"
#include "conversion/ProgressEstimate.h"

namespace velmora {

std::string ParseProgressChunk(std::string_view chunk) {
  const std::size_t time = chunk.find("time=");
  const std::size_t bitrate = chunk.find("bitrate=");
  if (time == std::string_view::npos || bitrate == std::string_view::npos) return {};
  // The time text runs from just after "time=" to the character before "bitrate=". In
  // "time=00:00:05.00 bitrate=", time is 0 and bitrate is 17, which gives 11 characters from 5. A
  // "bitrate=" too close to "time=" would make the length negative, so it gives nothing.
  if (bitrate < time + 6) return {};
  return std::string(chunk.substr(time + 5, bitrate - time - 6));
}

ProgressReading ReadProgress(std::string_view chunk, double totalSeconds) {
  ProgressReading reading;
  if (!Contains(chunk, "size=") || !Contains(chunk, "time=")) return reading;

  const TimeCodeFields f = SplitTimeCode(ParseProgressChunk(chunk));
  double elapsed = 0;
  if (!ReadTimeCodeFields(f, elapsed)) {
    reading.kind = ProgressKind::Unreadable;
    return reading;
  }

  reading.kind = ProgressKind::Progress;
  reading.seconds = elapsed;
  reading.totalSeconds = totalSeconds;
  reading.speed = ReadSpeed(chunk.substr(chunk.find("time=")));
  if (totalSeconds > 0 && std::isfinite(totalSeconds)) {
    // For 5 s of a 10 s video the gauge is 50. A NaN gives 0, and any other value is clamped to
    // 0..100.
    const double percent = RoundHalfEven(elapsed / totalSeconds * 100);
    reading.gauge = std::isnan(percent) ? 0 : static_cast<int>(std::clamp(percent, 0.0, 100.0));
  }
  reading.label = "Process " + f.hours + ":" + f.minutes + ":" + f.seconds + " ......";
  return reading;
}

namespace {

// Whether `name`, placed so that it starts at `start` of `window` (which may
// lie before the window's start), agrees with the window wherever both exist.
bool NameFits(std::string_view window, std::string_view name, long long start) {
  const long long from = std::max(start, 0LL);
  const long long to =
      std::min(start + static_cast<long long>(name.size()), static_cast<long long>(window.size()));
  if (from >= to) return false;
  return window.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)) ==
         name.substr(static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - from));
}

bool InsideAName(std::string_view window, std::size_t at, std::string_view marker,
                 const std::vector<std::string>& names) {
  // Each place where the marker occurs inside a name is tried as an alignment, with the name
  // starting q bytes before the marker's position in the window.
  for (const std::string& name : names)
    for (std::size_t q = name.find(marker); q != std::string::npos; q = name.find(marker, q + 1))
      if (NameFits(window, name, static_cast<long long>(at) - static_cast<long long>(q)))
        return true;
  return false;
}

}  // namespace

bool ContainsOutsideNames(std::string_view window, std::string_view marker,
                          const std::vector<std::string>& names) {
  if (marker.empty()) return false;
  // Names are also matched as AsClientPrints renders them, because the client may echo a name in
  // that form.
  std::vector<std::string> forms = names;
  for (const std::string& name : names)
    if (std::string printed = AsClientPrints(name); printed != name) forms.push_back(printed);
  for (std::size_t at = window.find(marker); at != std::string_view::npos;
       at = window.find(marker, at + 1))
    if (!InsideAName(window, at, marker, forms)) return true;
  return false;
}

}  // namespace velmora
