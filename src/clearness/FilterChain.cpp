/*
 * Builds the clearness filter text: BuildFilterChain writes the eq filter, plus sharpening, as the
 * command line shows it; FilterValue cuts off the leading option word to get the bare argument,
 * and its overload puts a tone map ahead of it.
 */
#include "FilterChain.h"

#include <string_view>

#include "clearness/SliderText.h"

namespace velmora {

std::string BuildFilterChain(const ClearnessOptions& o) {
  using O = ClearnessOption;
  std::string value = " -vf eq=contrast=" + OptionValueText(O::Contrast, o.contrast) +
                      ":brightness=" + OptionValueText(O::Brightness, o.brightness) +
                      ":saturation=" + OptionValueText(O::Saturation, o.saturation) +
                      ":gamma=" + OptionValueText(O::Gamma, o.gamma) +
                      ":gamma_r=" + OptionValueText(O::Red, o.red) +
                      ":gamma_g=" + OptionValueText(O::Green, o.green) +
                      ":gamma_b=" + OptionValueText(O::Blue, o.blue);
  if (o.sharpen) value += ",unsharp=5:5:1:5:5:0";
  return value;
}

std::string FilterValue(const ClearnessOptions& options) {
  // This must equal the prefix BuildFilterChain writes, since only its length is used to cut it
  // off.
  static constexpr std::string_view kOption = " -vf ";
  return BuildFilterChain(options).substr(kOption.size());
}

std::string FilterValue(const ClearnessOptions& options, const std::string& toneMap) {
  if (toneMap.empty()) return FilterValue(options);
  return toneMap + "," + FilterValue(options);
}

}  // namespace velmora
