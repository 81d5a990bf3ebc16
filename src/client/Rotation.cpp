/*
 * Reads display rotation from a probe report: the report's input lines are parsed into a stream
 * listing, the rendered video stream is chosen, and its recorded rotation is returned;
 * MatrixRotation parses a single side data entry case-insensitively.
 */
#include "Rotation.h"

#include <cmath>

#include "InputLines.h"
#include "VideoStreamChoice.h"
#include "base/TimeCode.h"

namespace velmora {

namespace {

// Folds only ASCII capitals in `text`; `lower` must already be lowercase.
bool SameLetters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool StartsWithLetters(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && SameLetters(text.substr(0, lower.size()), lower);
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A figure as the client prints an angle, within one turn's worth of reason;
// anything else is no rotation.
int Degrees(std::string_view text) {
  double value = 0;
  // Rejects NaN, infinities and magnitudes beyond 3600; a value of -90.00 rounds to -90, one of
  // 4000 gives 0.
  if (!ReadDecimal(text, value) || !std::isfinite(value) || std::fabs(value) > 3600) return 0;
  return static_cast<int>(std::lround(value));
}

}  // namespace

std::optional<int> MatrixRotation(std::string_view entry) {
  std::string_view rest = Trimmed(entry);
  if (StartsWithLetters(rest, "displaymatrix:"))
    rest = rest.substr(14);
  else if (StartsWithLetters(rest, "display matrix:"))
    rest = rest.substr(15);
  else
    return std::nullopt;
  rest = Trimmed(rest);
  if (!StartsWithLetters(rest, "rotation of ")) return std::nullopt;
  rest = rest.substr(12);
  const std::size_t unit = rest.find(' ');
  // No unit word, or one other than "degrees": a matrix whose figure does not read, so 0, not
  // unset.
  if (unit == std::string_view::npos || !SameLetters(rest.substr(unit + 1), "degrees")) return 0;
  return Degrees(rest.substr(0, unit));
}

int ReadRotation(const std::string& report) {
  const MediaListing listing = ReadInputLines(report).listing;
  const MediaStream* video = listing.stream(RenderedVideoStream(listing));
  return video != nullptr ? video->rotation : 0;
}

bool IsQuarterTurn(int degrees) {
  // E.g. -270: -270 % 180 = -90, nonzero, and -270 % 90 = 0, so true; 180 fails the first test.
  return degrees % 180 != 0 && degrees % 90 == 0;
}

}  // namespace velmora
