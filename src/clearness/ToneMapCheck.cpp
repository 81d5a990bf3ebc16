/*
 * Finds out whether the client can tone-map: it runs the client with "-filters", keeps its output
 * up to a bound, and scans each indented line's flags, name and kinds columns. Tone mapping counts
 * as possible only when every name in kToneMapFilterNames appears in the name column.
 */
#include "ToneMapCheck.h"

#include <set>
#include <string_view>

#include "clearness/ToneMap.h"
#include "client/ClientRunner.h"

namespace velmora {

namespace {

// The list is a few hundred short lines; more is no filter list.
constexpr std::size_t kMaxOutput = 1u << 20;

bool IsFlags(std::string_view word) {
  // A flags word is one to four of ". T S C A |"; any other first word, as on a header line, skips
  // the line.
  if (word.empty() || word.size() > 4) return false;
  for (char c : word)
    if (c != '.' && c != 'T' && c != 'S' && c != 'C' && c != 'A' && c != '|') return false;
  return true;
}

std::string_view NextWord(std::string_view& text) {
  // Skips leading spaces and leaves `text` at the space after the word, or empty at the end.
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text = text.substr(start);
  const std::size_t end = text.find(' ');
  const std::string_view word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  return word;
}

}  // namespace

bool ListsToneMapFilters(const std::string& filtersOutput) {
  std::set<std::string_view> names;
  const std::string_view all(filtersOutput);
  for (std::size_t start = 0; start < all.size();) {
    // Either line end splits, so "\r\n" leaves an empty line between, which the leading-space test
    // skips.
    std::size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(' ')) continue;
    if (!IsFlags(NextWord(line))) continue;
    const std::string_view name = NextWord(line);
    const std::string_view kinds = NextWord(line);
    // Only rows whose third column holds "->" (as "V->V") are filters; the set holds views into
    // filtersOutput, which outlives it.
    if (!name.empty() && kinds.find("->") != std::string_view::npos) names.insert(name);
  }
  for (const char* needed : kToneMapFilterNames)
    if (!names.contains(needed)) return false;
  return true;
}

bool CheckToneMapping(bool& canToneMap, ClientRun run) {
  std::string output;
  run.args = {Opt("-hide_banner"), Opt("-filters")};
  run.prefix = "01";
  run.onChunk = [&output](const std::string& chunk, const std::string&) {
    // Only what still fits below kMaxOutput is appended, so the output never grows past it.
    if (output.size() < kMaxOutput) output.append(chunk, 0, kMaxOutput - output.size());
    return ChunkVerdict::GoOn;
  };
  run.onEnd = [&](const ClientExit& exit) {
    // An abnormal or non-zero end fails the run and leaves canToneMap as it was.
    if (!exit.normalZero()) return false;
    canToneMap = ListsToneMapFilters(output);
    return true;
  };
  run.pumpAt = pump::EWithoutRead;
  run.timeLimitMs = 30000;
  ClientFailure failure;
  // The failure stays local; the caller learns only whether the check ran.
  return ClientRunner(run, failure);
}

}  // namespace velmora
