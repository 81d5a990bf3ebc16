/*
 * Learns the umask without changing it, by parsing the process's status text, and derives from it
 * the mode that new files get.
 */
#include "FileMode.h"

#include <fstream>
#include <sstream>
#include <string>

namespace velmora {

namespace {

constexpr mode_t kFallbackUmask = 022;

// The start of the text after "Umask:" at the beginning of a line, or npos.
std::size_t UmaskValueAt(std::string_view status) {
  constexpr std::string_view kKey = "Umask:";
  for (std::size_t line = 0; line < status.size();) {
    // Matches only at the start of a line, so "Umask:" inside another line is not taken.
    if (status.substr(line).starts_with(kKey)) return line + kKey.size();
    const std::size_t end = status.find('\n', line);
    if (end == std::string_view::npos) break;
    line = end + 1;
  }
  return std::string_view::npos;
}

}  // namespace

mode_t UmaskFromStatus(std::string_view status) {
  std::size_t p = UmaskValueAt(status);
  if (p == std::string_view::npos) return kFallbackUmask;
  while (p < status.size() && (status[p] == ' ' || status[p] == '\t')) ++p;
  mode_t mask = 0;
  std::size_t digits = 0;
  // The five-digit limit keeps the value bounded before the 0777 check below.
  for (; p < status.size() && status[p] >= '0' && status[p] <= '7' && digits < 5; ++p, ++digits)
    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(status[p] - '0'));
  const bool lineEnds = p == status.size() || status[p] == '\n';
  // No digits, any other character before the end of the line, or a value above 0777 all fall
  // back: "Umask: 0022x" gives 022.
  if (digits == 0 || !lineEnds || mask > 0777) return kFallbackUmask;
  return mask;
}

mode_t CurrentUmask() {
  std::ifstream in("/proc/self/status");
  std::ostringstream text;
  text << in.rdbuf();
  return UmaskFromStatus(text.str());
}

mode_t NewFileMode() {
  // With a umask of 027, 0666 & ~027 gives 0640.
  return 0666 & ~CurrentUmask();
}

}  // namespace velmora
