#pragma once

#include <optional>
#include <string>

#include "conversion/ConversionRun.h"

namespace velmora {

// A desktop notification's two texts.
struct Notice {
  std::string summary;
  std::string body;
};

// What to tell the desktop when a conversion ends: nothing while one of the
// program's windows is active (the user sees the outcome there) or after a
// cancel; else that the copy is ready, with its file name, or that the
// conversion failed, with the failure text.
std::optional<Notice> ConversionNotice(bool windowActive, ConversionOutcome outcome,
                                       const std::string& output, const std::string& failure);

}  // namespace velmora
