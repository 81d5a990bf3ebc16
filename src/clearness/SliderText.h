#pragma once

#include <string>

namespace velmora {

// The seven clearness sliders, in the order of the options group.
enum class ClearnessOption { Contrast, Brightness, Saturation, Gamma, Red, Green, Blue };

// A clearness slider's range and the position it starts at (and "Default
// Option" restores).
struct OptionRange {
  int minimum;
  int maximum;
  int start;
};

inline constexpr OptionRange kOptionRanges[] = {
    {0, 400, 300},    // Contrast
    {0, 200, 100},    // Brightness
    {0, 300, 100},    // Saturation
    {10, 1000, 100},  // Gamma
    {10, 1000, 100},  // Red
    {10, 1000, 100},  // Green
    {10, 1000, 100},  // Blue
};

constexpr OptionRange RangeOf(ClearnessOption option) {
  return kOptionRanges[static_cast<int>(option)];
}

// The option's value as the filter text writes it for a slider position:
// contrast (position - 200) / 100, brightness (position - 100) / 100, the
// rest position / 100.
std::string OptionValueText(ClearnessOption option, int position);

// What a slider says of itself: "Contrast 1.25", "Gamma 0.9".
std::string OptionSliderText(ClearnessOption option, int position);

// What the position slider says of itself: "00:00:41.72 / 00:01:23.45" (the
// position, in hundredths, over the duration); only the position when the
// duration does not read.
std::string PositionSliderText(int hundredths, const std::string& duration);

}  // namespace velmora
