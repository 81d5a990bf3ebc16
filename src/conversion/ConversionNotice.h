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

// A notice's body as the desktop's notification server is to get it: "&",
// "<" and ">" escaped for a server that reads markup in bodies (it says
// "body-markup" among its capabilities), so that a file name shows as it is
// written; unchanged for one that shows plain text.
std::string NoticeBodyFor(const std::string& body, bool serverReadsMarkup);

}  // namespace velmora
