/*
 * Turns clearness slider positions into the texts the filter words and the slider labels use: each
 * option's value is its position shifted by that option's offset and written as hundredths, and
 * the position slider pairs a time code with the duration's maximum.
 */
#include "SliderText.h"

#include "base/NotANumber.h"
#include "base/TextUtil.h"
#include "base/TimeCode.h"

namespace velmora {

namespace {

const char* OptionName(ClearnessOption option) {
  switch (option) {
    case ClearnessOption::Contrast:
      return "Contrast";
    case ClearnessOption::Brightness:
      return "Brightness";
    case ClearnessOption::Saturation:
      return "Saturation";
    case ClearnessOption::Gamma:
      return "Gamma";
    case ClearnessOption::Red:
      return "Red";
    case ClearnessOption::Green:
      return "Green";
    case ClearnessOption::Blue:
      return "Blue";
  }
  // Reached only for a value outside the seven enumerators; the label then begins with a bare
  // space.
  return "";
}

}  // namespace

std::string OptionValueText(ClearnessOption option, int position) {
  switch (option) {
    case ClearnessOption::Contrast:
      // The position is widened before the offset is taken off, so the subtraction cannot
      // overflow; example: position 325 gives 125 hundredths, the "Contrast 1.25" of the label.
      return HundredthsText(static_cast<long long>(position) - 200);
    case ClearnessOption::Brightness:
      return HundredthsText(static_cast<long long>(position) - 100);
    default:
      return HundredthsText(position);
  }
}

std::string OptionSliderText(ClearnessOption option, int position) {
  return std::string(OptionName(option)) + " " + OptionValueText(option, position);
}

std::string PositionSliderText(int hundredths, const std::string& duration) {
  const std::string position = FormatTimeCode(hundredths / 100.0);
  try {
    // A duration that does not read throws NotANumber here, and the label falls back to the
    // position alone.
    return position + " / " + FormatTimeCode(PositionMaximum(duration) / 100.0);
  } catch (const NotANumber&) {
    return position;
  }
}

}  // namespace velmora
