/*
 * Turns a progress line's figures into the estimate shown beside the time reached. ReadSpeed takes
 * the client's "speed=" figure. ProgressEstimateText joins the total, a speed and the time left
 * with " · ". Its speed comes from ChooseSpeed, which prefers the reported figure and otherwise
 * divides the media time reached by the wall time elapsed. A speed below kSlowestSpeed counts as
 * unknown, so the time left is left out rather than shown as a huge number.
 */
#include "ProgressEstimate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/TimeCode.h"

namespace velmora {

namespace {

// Below this a speed is noise from the first moments of a run, and the time
// left it gives would be absurd.
constexpr double kSlowestSpeed = 0.01;
// Time left is shown up to 99:59:59; longer estimates are held there.
constexpr double kLongestLeft = 99 * 3600 + 59 * 60 + 59;

// NaN, infinity, zero and negatives all count as not known.
bool Usable(double value) {
  return std::isfinite(value) && value > 0;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

std::string SpeedText(double speed) {
  // Values below 1 get two decimals and the rest get one, so 0.473 gives "0.47×" and 2.66 gives
  // "2.7×".
  return Fixed(speed, speed < 1 ? 2 : 1) + "\u00d7";
}

std::string Padded(long long n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Whole seconds, rounded up so that a run still going never says 0:00:
// "0:31", "12:05", "1:02:03".
std::string LeftText(double seconds) {
  // Negative values show "0:00", and anything past the cap is held at "99:59:59"; 3723.2 rounds up
  // to 3724 and gives "1:02:04".
  const auto whole = static_cast<long long>(std::ceil(std::clamp(seconds, 0.0, kLongestLeft)));
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  const long long secs = whole % 60;
  if (hours > 0) return std::to_string(hours) + ":" + Padded(minutes) + ":" + Padded(secs);
  return std::to_string(minutes) + ":" + Padded(secs);
}

std::optional<double> ChooseSpeed(double reached, std::optional<double> reported, double elapsed) {
  // With no usable report, 30 s reached in 12 s elapsed gives a speed of 2.5.
  if (reported && Usable(*reported) && *reported >= kSlowestSpeed) return reported;
  if (!Usable(reached) || !Usable(elapsed)) return std::nullopt;
  const double measured = reached / elapsed;
  if (!Usable(measured) || measured < kSlowestSpeed) return std::nullopt;
  return measured;
}

}  // namespace

std::optional<double> ReadSpeed(std::string_view chunk) {
  const std::size_t at = chunk.find("speed=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = chunk.substr(at + 6);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  double speed = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), speed);
  // The "x" must follow the number directly, so "2.1 x" does not read.
  if (error != std::errc{} || end == rest.data() + rest.size() || *end != 'x') return std::nullopt;
  if (!std::isfinite(speed) || speed < 0) return std::nullopt;
  return speed;
}

std::string ProgressEstimateText(double reachedSeconds, double totalSeconds,
                                 std::optional<double> reportedSpeed, double elapsedSeconds) {
  std::vector<std::string> parts;
  const bool totalKnown = Usable(totalSeconds);
  if (totalKnown) parts.push_back("of " + FormatTimeCode(totalSeconds));
  if (const auto speed = ChooseSpeed(reachedSeconds, reportedSpeed, elapsedSeconds)) {
    parts.push_back(SpeedText(*speed));
    if (totalKnown)
      parts.push_back(LeftText((totalSeconds - std::max(reachedSeconds, 0.0)) / *speed) + " left");
  }
  std::string text;
  // The separator goes only between parts, and the text is empty when nothing is known.
  for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
  return text;
}

}  // namespace velmora
