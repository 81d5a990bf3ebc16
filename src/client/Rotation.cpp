#include "Rotation.h"

#include <cmath>
#include <string_view>

#include "base/TimeCode.h"

namespace velmora {

namespace {

// The figure that follows `at` on its line, up to `until` (or the line's
// end); false when it does not read.
bool FigureAfter(const std::string& report, size_t at, std::string_view until, double& value) {
  size_t end = report.find_first_of("\r\n", at);
  if (end == std::string::npos) end = report.size();
  std::string_view rest(report.data() + at, end - at);
  if (!until.empty()) {
    const size_t stop = rest.find(until);
    if (stop == std::string_view::npos) return false;
    rest = rest.substr(0, stop);
  }
  return ReadDecimal(rest, value) && std::isfinite(value) && std::fabs(value) <= 3600;
}

// "rotate" as a metadata key: first on its line, then spaces and ":". Read
// line by line, so that a long line full of "rotate" costs one pass.
bool RotateTag(const std::string& report, double& value) {
  for (size_t lineStart = 0; lineStart < report.size();) {
    size_t lineEnd = report.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = report.size();
    const size_t first = report.find_first_not_of(' ', lineStart);
    if (first < lineEnd && report.compare(first, 6, "rotate") == 0) {
      const size_t colon = report.find_first_not_of(' ', first + 6);
      if (colon < lineEnd && report[colon] == ':' && FigureAfter(report, colon + 1, {}, value))
        return true;
    }
    lineStart = lineEnd + 1;
  }
  return false;
}

}  // namespace

int ReadRotation(const std::string& report) {
  static constexpr std::string_view kMatrix = "displaymatrix: rotation of ";
  double value = 0;
  const size_t matrix = report.find(kMatrix);
  if (matrix != std::string::npos) {
    if (!FigureAfter(report, matrix + kMatrix.size(), " degrees", value)) return 0;
    return static_cast<int>(std::lround(value));
  }
  if (RotateTag(report, value)) return static_cast<int>(std::lround(value));
  return 0;
}

bool IsQuarterTurn(int degrees) {
  return degrees % 180 != 0 && degrees % 90 == 0;
}

}  // namespace velmora
