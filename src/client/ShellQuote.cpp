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

// The length of the direction control that starts at `at`, in UTF-8; 0 when
// none does. Embeddings and overrides (U+202A-U+202E), isolates
// (U+2066-U+2069) and the marks U+200E, U+200F and U+061C reorder the shown
// line, and the line and paragraph separators U+2028 and U+2029 break it, so
// that it no longer reads as the command it is.
std::size_t DirectionControlLength(std::string_view word, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(word[at + i]); };
  if (at + 1 < word.size() && byte(0) == 0xd8 && byte(1) == 0x9c) return 2;
  if (at + 2 >= word.size() || byte(0) != 0xe2) return 0;
  const unsigned char second = byte(1), third = byte(2);
  if (second == 0x80 && ((third >= 0xaa && third <= 0xae) || third == 0x8e || third == 0x8f ||
                         third == 0xa8 || third == 0xa9))
    return 3;
  if (second == 0x81 && third >= 0xa6 && third <= 0xa9) return 3;
  return 0;
}

void AppendEscape(std::string& quoted, unsigned char c) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02x", c);
  quoted += escape;
}

std::string AnsiQuoted(const std::string& word) {
  std::string quoted = "$'";
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char ch = word[i];
    const auto c = static_cast<unsigned char>(ch);
    if (const std::size_t length = DirectionControlLength(word, i); length > 0) {
      // Byte by byte: bash's \u form would depend on the reading shell's locale.
      for (std::size_t k = 0; k < length; ++k)
        AppendEscape(quoted, static_cast<unsigned char>(word[i + k]));
      i += length - 1;
    } else if (c == '\\' || c == '\'') {
      quoted += '\\';
      quoted += ch;
    } else if (IsControl(c)) {
      AppendEscape(quoted, c);
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string ShellQuoted(const std::string& word) {
  bool bare = !word.empty();
  bool escaped = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    bare = bare && IsBare(c);
    escaped = escaped || IsControl(c) || DirectionControlLength(word, i) > 0;
  }
  if (bare) return word;
  if (escaped) return AnsiQuoted(word);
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
