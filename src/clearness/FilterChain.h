#pragma once

#include <string>

#include "clearness/SliderText.h"

namespace velmora {

// The positions of the seven clearness sliders and the sharpen box; the
// values they stand for: OptionValueText.
struct ClearnessOptions {
  int contrast = RangeOf(ClearnessOption::Contrast).start;
  int brightness = RangeOf(ClearnessOption::Brightness).start;
  int saturation = RangeOf(ClearnessOption::Saturation).start;
  int gamma = RangeOf(ClearnessOption::Gamma).start;
  int red = RangeOf(ClearnessOption::Red).start;
  int green = RangeOf(ClearnessOption::Green).start;
  int blue = RangeOf(ClearnessOption::Blue).start;
  bool sharpen = false;
};

// " -vf eq=contrast=1:brightness=0:...:gamma_b=1" plus ",unsharp=5:5:1:5:5:0"
// when sharpening: the filter text as the command line shows it.
std::string BuildFilterChain(const ClearnessOptions& options);

// The value of the client's -vf option: BuildFilterChain without " -vf ",
// one word of the argument list.
std::string FilterValue(const ClearnessOptions& options);

// The same after `toneMap` and a comma, so the eq works on SDR values; with
// no tone map, exactly FilterValue(options).
std::string FilterValue(const ClearnessOptions& options, const std::string& toneMap);

}  // namespace velmora
