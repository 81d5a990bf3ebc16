/*
 * Builds the desktop notice for a finished conversion and escapes its body for notification
 * servers that read markup.
 */
#include "ConversionNotice.h"

namespace velmora {

std::optional<Notice> ConversionNotice(bool windowActive, ConversionOutcome outcome,
                                       const std::string& output, const std::string& failure) {
  if (windowActive) return std::nullopt;
  // When there is no "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is the name;
  // "/a/b.mp4" gives "b.mp4".
  const std::string name = output.substr(output.rfind('/') + 1);
  switch (outcome) {
    case ConversionOutcome::Succeeded:
      return Notice{"Velmora: the adjusted copy is ready", name};
    case ConversionOutcome::Failed:
      return Notice{"Velmora: the conversion failed",
                    failure.empty() ? name : name + ": " + failure};
    case ConversionOutcome::Cancelled:
      break;
  }
  return std::nullopt;
}

std::string NoticeBodyFor(const std::string& body, bool serverReadsMarkup) {
  if (!serverReadsMarkup) return body;
  std::string escaped;
  escaped.reserve(body.size());
  // Only these three characters are replaced; quotes and every other byte pass through unchanged.
  for (const char c : body) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace velmora
