/*
 * Builds ClientFailure values, each a kind with the text the user reads, and the exit texts. Ended
 * picks its kind in the same order FailureText builds its text: a signal first, then the last
 * line, then the status.
 */
#include "ClientFailure.h"

#include <cstring>

namespace velmora {

ClientFailure ClientFailure::Step(const std::string& prefix, char digit) {
  return {Kind::Step, prefix + digit};
}

ClientFailure ClientFailure::TimeLimit() {
  return {Kind::TimeLimit, kNoAnswer};
}

ClientFailure ClientFailure::Ended(const std::string& lastLine, const ClientExit& exit) {
  Kind kind = Kind::LastLine;
  // Otherwise the kind is LastLine, even for an empty line after a normal zero exit, whose text is
  // then empty.
  if (exit.known && !exit.exited)
    kind = Kind::Signal;
  else if (lastLine.empty() && !exit.normalZero())
    kind = Kind::Exit;
  return {kind, FailureText(lastLine, exit)};
}

ClientFailure ClientFailure::ClientError(std::string text) {
  return {Kind::ClientError, std::move(text)};
}

ClientFailure ClientFailure::WriteError(std::string text) {
  return {Kind::WriteError, std::move(text)};
}

ClientFailure ClientFailure::NoDuration() {
  return {Kind::NoDuration, "No duration!"};
}

std::string ClientExitText(const ClientExit& exit) {
  if (!exit.known) return {};
  if (exit.exited) return "The client ended with status " + std::to_string(exit.status);
  // strsignal may give null; then only the number is shown.
  const char* name = strsignal(exit.signal);
  return "The client was ended by signal " + std::to_string(exit.signal) +
         (name != nullptr ? " (" + std::string(name) + ")" : std::string());
}

std::string FailureText(const std::string& lastLine, const ClientExit& exit) {
  // A signal is the cause whatever the client printed last (often a mere
  // progress line), so it comes first.
  if (exit.known && !exit.exited)
    return lastLine.empty() ? ClientExitText(exit) : ClientExitText(exit) + ": " + lastLine;
  // Example: exit status 1 with last line "Invalid data" gives that line; with no line it gives
  // "The client ended with status 1"; status 0 with no line gives empty text.
  if (!lastLine.empty() || exit.normalZero()) return lastLine;
  return ClientExitText(exit);
}

}  // namespace velmora
