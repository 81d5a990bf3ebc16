/*
 * Splits time codes at their first two colons, reads each field with a locale-free decimal reader,
 * and sums the fields into seconds; FormatTimeCode goes the other way. ReadDecimal rebuilds a
 * field into a form std::from_chars takes, so ".5" and "5." read. Rounding goes through
 * RoundHalfEven and ClampToInt, so large or NaN values are held instead of overflowing.
 */
#include "TimeCode.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/NotANumber.h"
#include "base/Rounding.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

// Two digits at least: "5" -> "05".
std::string Pad2(std::string text) {
  return text.size() <= 1 ? "0" + text : text;
}

}  // namespace

TimeCodeFields SplitTimeCode(std::string_view text) {
  TimeCodeFields f;
  std::string_view rest = text;
  const size_t first = text.find(':');
  if (first != std::string_view::npos) {
    f.hours = std::string(text.substr(0, first));
    rest = text.substr(first + 1);
  }
  const size_t second = rest.find(':');
  if (second != std::string_view::npos) {
    f.minutes = std::string(rest.substr(0, second));
    rest = rest.substr(second + 1);
  }
  f.seconds = std::string(rest);
  return f;
}

bool ReadDecimal(std::string_view field, double& value) {
  size_t i = 0;
  size_t end = field.size();
  while (i < end && field[i] == ' ') ++i;
  while (end > i && field[end - 1] == ' ') --end;
  const std::string_view t = field.substr(i, end - i);

  size_t p = 0;
  bool negative = false;
  // The sign is taken off here and put back after from_chars, which takes no leading "+".
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) negative = t[p++] == '-';

  // Mantissa: digits with at most one ".", at least one digit or the ".".
  std::string normal;
  bool seenPoint = false;
  bool seenMark = false;
  for (; p < t.size(); ++p) {
    if (IsAsciiDigit(t[p])) {
      normal += t[p];
      seenMark = true;
    } else if (t[p] == '.' && !seenPoint) {
      // from_chars needs digits on both sides of the point: ".5" becomes "0.5" here, and "5."
      // becomes "5.0" below.
      if (normal.empty()) normal += '0';
      normal += '.';
      seenPoint = true;
      seenMark = true;
    } else {
      break;
    }
  }
  if (!seenMark) return false;
  if (normal.back() == '.') normal += '0';

  if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
    ++p;
    std::string exponent = "e";
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) exponent += t[p++];
    const size_t digitsFrom = p;
    while (p < t.size() && IsAsciiDigit(t[p])) exponent += t[p++];
    // An "e" with no digits after it, as in "1e", does not read.
    if (p == digitsFrom) return false;
    normal += exponent;
  }
  // Any other leftover character fails the field, as "1.2.3" does at its second dot.
  if (p != t.size()) return false;

  double v = 0;
  const auto [ptr, ec] =
      std::from_chars(normal.data(), normal.data() + normal.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold reads as zero; too large does not read.
    const size_t e = normal.find('e');
    // Out of range with a negative exponent means an underflow, as in "1e-400", which counts as 0;
    // "1e400" does not read.
    if (e == std::string::npos || normal[e + 1] != '-') return false;
    v = 0;
  } else if (ec != std::errc() || ptr != normal.data() + normal.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

bool ReadTimeCodeFields(const TimeCodeFields& fields, double& total,
                        const std::string** unreadable) {
  double hours = 0;
  double minutes = 0;
  double seconds = 0;
  const std::string* bad = !ReadDecimal(fields.hours, hours)       ? &fields.hours
                           : !ReadDecimal(fields.minutes, minutes) ? &fields.minutes
                           : !ReadDecimal(fields.seconds, seconds) ? &fields.seconds
                                                                   : nullptr;
  if (unreadable != nullptr) *unreadable = bad;
  if (bad != nullptr) return false;
  // "1:30:15" gives 3600 + 1800 + 15 = 5415 seconds.
  total = hours * 60 * 60 + minutes * 60 + seconds;
  return true;
}

double ParseTimeCode(std::string_view text) {
  const TimeCodeFields f = SplitTimeCode(text);
  double total = 0;
  const std::string* unreadable = nullptr;
  if (!ReadTimeCodeFields(f, total, &unreadable)) throw NotANumber(*unreadable);
  return total;
}

int PositionMaximum(std::string_view duration) {
  // "00:00:02.125" gives 212.5 hundredths, which round to 212, the even neighbour.
  return ClampToInt(RoundHalfEven(ParseTimeCode(duration) * 100));
}

std::string FormatTimeCode(double seconds) {
  // Minutes are cut toward zero, and the remainder is the seconds within the minute: 3725.5 gives
  // 62 minutes and 5.5 seconds.
  const int totalMinutes = ClampToInt(std::trunc(seconds / 60));
  const double remainder = seconds - static_cast<double>(totalMinutes) * 60;
  const double rounded = RoundHalfEven(remainder * 100);
  // A value that is not finite or lies out of int64 range becomes 0, so the cast cannot overflow.
  const std::int64_t hundredths = std::isfinite(rounded) && std::fabs(rounded) < 9.0e18
                                      ? static_cast<std::int64_t>(rounded)
                                      : 0;

  std::string s = HundredthsText(hundredths);

  // Pads the seconds: 550 hundredths read "5.5" from HundredthsText, which becomes "05.5", then
  // "05.50".
  if (s.find('.') == std::string::npos) s += ".00";
  const size_t point = s.find('.');
  if (point <= 1) s = "0" + s;
  if (s.size() - s.find('.') - 1 <= 1) s += "0";

  // 62 minutes give "01:02"; hours past 99 keep all their digits.
  const int hours = totalMinutes / 60;
  const int minutes = totalMinutes - hours * 60;
  return Pad2(std::to_string(hours)) + ":" + Pad2(std::to_string(minutes)) + ":" + s;
}

}  // namespace velmora
