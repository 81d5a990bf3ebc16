#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// What the user needs to see why a client run failed: the client's words
// and all it printed (the end of it, when it printed very much).
class ClientTranscript {
 public:
  static constexpr std::size_t kKeptBytes = 256 * 1024;

  // A new run: forgets the last one.
  void begin(const std::string& program, const std::vector<std::string>& words);
  void append(const char* bytes, std::size_t count);

  bool recorded() const { return m_recorded; }
  std::uint64_t totalBytes() const { return m_total; }
  // The last kKeptBytes of the output, starting on a whole UTF-8 character.
  std::string keptOutput() const;
  // The text behind "Show Details...": the words as a line to paste into a
  // terminal, then the output, saying so when only its end is kept. Empty
  // when no run was recorded.
  std::string details() const;

 private:
  bool m_recorded = false;
  std::string m_program;
  std::vector<std::string> m_words;
  std::string m_output;  // the tail, at most twice kKeptBytes
  std::uint64_t m_total = 0;
};

}  // namespace velmora
