#include "ShellQuote.h"

#include <cstdio>
#include <string_view>

namespace velmora {

namespace {

bool IsBare(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : std::string_view("_-./:,+@%"))
    if (c == static_cast<unsigned char>(allowed)) return true;
  return false;
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

std::string AnsiQuoted(const std::string& word) {
  std::string quoted = "$'";
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '\'') {
      quoted += '\\';
      quoted += ch;
    } else if (IsControl(c)) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      quoted += escape;
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string ShellQuoted(const std::string& word) {
  bool bare = !word.empty();
  bool control = false;
  for (const char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    bare = bare && IsBare(c);
    control = control || IsControl(c);
  }
  if (bare) return word;
  if (control) return AnsiQuoted(word);
  std::string quoted = "'";
  for (const char ch : word) {
    if (ch == '\'')
      quoted += "'\\''";
    else
      quoted += ch;
  }
  return quoted + "'";
}

std::string ShellCommandLine(const std::string& program, const std::vector<std::string>& words) {
  std::string line = ShellQuoted(program);
  for (const std::string& word : words) line += ' ' + ShellQuoted(word);
  return line;
}

}  // namespace velmora
