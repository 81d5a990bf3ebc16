/*
 * Records a client run's program, words and output so that details() can show them after a
 * failure. begin resets the record, append adds each read and keeps only a bounded tail, and
 * keptOutput cuts that tail to kKeptBytes starting on a character boundary.
 */
#include "ClientTranscript.h"

#include "ShellQuote.h"

namespace velmora {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void ClientTranscript::begin(const std::string& program, const std::vector<std::string>& words) {
  m_recorded = true;
  m_program = program;
  m_words = words;
  m_output.clear();
  m_total = 0;
}

void ClientTranscript::append(const char* bytes, std::size_t count) {
  m_output.append(bytes, count);
  m_total += count;
  // Trimmed now and then, not at every read.
  if (m_output.size() > 2 * kKeptBytes) m_output.erase(0, m_output.size() - kKeptBytes);
}

std::string ClientTranscript::keptOutput() const {
  if (m_output.size() <= kKeptBytes) return m_output;
  std::size_t from = m_output.size() - kKeptBytes;
  // A cut inside a character would show as a stray replacement mark.
  for (int i = 0; i < 3 && from < m_output.size() && IsContinuationByte(m_output[from]); ++i)
    ++from;
  return m_output.substr(from);
}

std::string ClientTranscript::details() const {
  if (!m_recorded) return {};
  std::string text =
      "The client's command line:\n" + ShellCommandLine(m_program, m_words) + "\n\nWhat it printed";
  if (m_total > kKeptBytes) text += " (the last 256 KiB of " + std::to_string(m_total) + " bytes)";
  text += ":\n" + keptOutput();
  return text;
}

}  // namespace velmora
