#pragma once

#include <string>

#include "ClientTranscript.h"
#include "ProcessApi.h"

namespace velmora {

// The failure text of a run whose client stayed silent for its time limit.
inline constexpr const char* kNoAnswer = "No answer from the client";

// Why a client run failed, as what happened; text() is what the user reads.
// Callers decide by the kind, never by the text.
class ClientFailure {
 public:
  enum class Kind {
    None,         // no failure recorded
    Step,         // a step of the run failed: its code ("031")
    TimeLimit,    // the client stayed silent for its time limit
    LastLine,     // the client ended and its last line says why
    Exit,         // the client ended with a status and printed nothing
    Signal,       // the client was ended by a signal
    ClientError,  // the client printed an error marker ("No such file")
    WriteError,   // the output could not be written or put in place
    NoDuration,   // the probe found no duration
  };

  ClientFailure() = default;

  // The run's `prefix` ("03") and the failed step's digit ('1' pipe, '2'
  // start, '3' peek, '4' read).
  static ClientFailure Step(const std::string& prefix, char digit);
  static ClientFailure TimeLimit();
  // How a client that ended failed: by a signal, by its last line, or by its
  // status when it printed nothing; the text as FailureText gives it.
  static ClientFailure Ended(const std::string& lastLine, const ClientExit& exit);
  static ClientFailure ClientError(std::string text);
  static ClientFailure WriteError(std::string text);
  static ClientFailure NoDuration();

  Kind kind() const { return m_kind; }
  bool failed() const { return m_kind != Kind::None; }
  const std::string& text() const { return m_text; }

  // The last client run behind it: its words and what the client printed,
  // for the user who wants the details. The runner hands it over at the end
  // of each run; nothing is recorded when no run was tried.
  const ClientTranscript& transcript() const { return m_transcript; }
  void setTranscript(ClientTranscript transcript) { m_transcript = std::move(transcript); }
  // A failure found after the run (the output could not be put in place)
  // keeps the run's transcript.
  ClientFailure after(const ClientFailure& run) && {
    m_transcript = run.m_transcript;
    return std::move(*this);
  }

 private:
  ClientFailure(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

  Kind m_kind = Kind::None;
  std::string m_text;
  ClientTranscript m_transcript;
};

// How a client ended, for a message when it printed nothing to say why:
// "The client ended with status 1", "The client was ended by signal 11
// (Segmentation fault)"; empty when not known.
std::string ClientExitText(const ClientExit& exit);

// Why a run failed, for its message: the client's last line, or how it ended
// when that line is empty and the client did not end normally with status 0.
// A client ended by a signal is named so first, then its last line:
// "The client was ended by signal 25 (File size limit exceeded): frame= 162 …".
std::string FailureText(const std::string& lastLine, const ClientExit& exit);

}  // namespace velmora
