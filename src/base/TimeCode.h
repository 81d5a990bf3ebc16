#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The three fields of a time code, split at the first two ":" (a third ":"
// stays inside the seconds field). A missing field is empty.
struct TimeCodeFields {
  std::string hours;
  std::string minutes;
  std::string seconds;
};
TimeCodeFields SplitTimeCode(std::string_view text);

// Reads one field: optional sign, digits with at most one ".", optional
// exponent, surrounding spaces allowed. "." is the decimal point whatever the
// locale. False when the field does not read (an empty field does not).
bool ReadDecimal(std::string_view field, double& value);

// The fields' seconds (hours*3600 + minutes*60 + seconds, summed in that
// order). False when a field does not read; `unreadable`, when given, then
// points at the first such field.
bool ReadTimeCodeFields(const TimeCodeFields& fields, double& seconds,
                        const std::string** unreadable = nullptr);

// "hh:mm:ss.ff" -> seconds (hours*3600 + minutes*60 + seconds, summed in that
// order). Throws NotANumber with the first field that does not read.
double ParseTimeCode(std::string_view text);

// The position slider's maximum for a duration text: whole hundredths of a
// second, rounded half to even and held within the slider's 32-bit range.
// Throws NotANumber when the duration does not read.
int PositionMaximum(std::string_view duration);

// Seconds (a whole number of hundredths, not negative) -> "HH:MM:SS.ss",
// hours with at least two digits.
std::string FormatTimeCode(double seconds);

}  // namespace velmora
