#include "Rotation.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "base/TimeCode.h"

namespace velmora {

namespace {

bool SameLetters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool StartsWithLetters(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && SameLetters(text.substr(0, lower.size()), lower);
}

// A figure as the client prints an angle, within one turn's worth of reason.
std::optional<double> Figure(std::string_view text) {
  double value = 0;
  if (!ReadDecimal(text, value) || !std::isfinite(value) || std::fabs(value) > 3600)
    return std::nullopt;
  return value;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// "displaymatrix: rotation of -90.00 degrees" (5.1, 7.1) or "Display Matrix:
// rotation of -90.00 degrees" (newer clients), in any case. Unset when the
// line is none; a matrix whose figure does not read counts as no rotation.
std::optional<std::optional<double>> MatrixLine(std::string_view line) {
  std::string_view rest;
  if (StartsWithLetters(line, "displaymatrix:"))
    rest = line.substr(14);
  else if (StartsWithLetters(line, "display matrix:"))
    rest = line.substr(15);
  else
    return std::nullopt;
  rest = Trimmed(rest);
  if (!StartsWithLetters(rest, "rotation of ")) return std::nullopt;
  rest = rest.substr(12);
  const std::size_t unit = rest.find(' ');
  if (unit == std::string_view::npos || !SameLetters(rest.substr(unit + 1), "degrees"))
    return std::optional<double>();
  return Figure(rest.substr(0, unit));
}

// "rotate          : 90": the stream's metadata key of older clients.
std::optional<double> RotateTagLine(std::string_view line) {
  if (line.substr(0, 6) != "rotate") return std::nullopt;
  const std::string_view rest = line.substr(6);
  const std::size_t colon = rest.find_first_not_of(' ');
  if (colon == std::string_view::npos || rest[colon] != ':') return std::nullopt;
  return Figure(rest.substr(colon + 1));
}

std::size_t Indent(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

bool IsFirstInputVideoLine(std::string_view trimmed) {
  return trimmed.substr(0, 10) == "Stream #0:" &&
         trimmed.find(": Video: ") != std::string_view::npos;
}

}  // namespace

int ReadRotation(const std::string& report) {
  // The block of the first video stream: its "Stream #0:n...: Video:" line,
  // then every line indented deeper (its metadata and side data). Another
  // stream's rotation is not this picture's. Read line by line: one pass.
  const std::string_view text(report);
  std::optional<std::size_t> streamIndent;
  std::optional<double> matrix;
  std::optional<double> tag;
  bool matrixSeen = false;
  for (std::size_t lineStart = 0; lineStart < text.size();) {
    std::size_t lineEnd = text.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.empty()) continue;
    if (!streamIndent) {
      if (IsFirstInputVideoLine(trimmed)) streamIndent = Indent(line);
      continue;
    }
    if (Indent(line) <= *streamIndent) break;  // the block has ended
    if (const auto m = MatrixLine(trimmed); m && !matrixSeen) {
      matrixSeen = true;
      matrix = *m;
    } else if (!tag) {
      tag = RotateTagLine(trimmed);
    }
  }
  // The matrix is what the client turns the picture by; the tag is older.
  const std::optional<double> degrees = matrixSeen ? matrix : tag;
  return degrees ? static_cast<int>(std::lround(*degrees)) : 0;
}

bool IsQuarterTurn(int degrees) {
  return degrees % 180 != 0 && degrees % 90 == 0;
}

}  // namespace velmora
