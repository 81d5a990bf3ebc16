#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "client/ClientControl.h"
#include "client/ClientFailure.h"
#include "client/ClientRunner.h"
#include "conversion/ConversionNotice.h"
#include "conversion/ConversionRun.h"
#include "conversion/LeftoverFile.h"
#include "conversion/PausedTime.h"
#include "conversion/ProgressChunk.h"

namespace velmora {

// What the progress dialog shows of a run, as the run reaches it.
struct ConversionView {
  // The length, the speed and the time left, as far as they are known: at
  // the start, then after every progress line.
  std::function<void(const std::string& estimate)> estimate;
  // Each progress line whose time reads: the gauge (when the length is
  // known) and the label "Process hh:mm:ss.ff ......".
  std::function<void(const ProgressReading&)> progress;
  // The run succeeded and the output is in place: the gauge goes full.
  std::function<void()> completed;
};

// How a conversion ended, and what the user is told of it.
struct ConversionEnd {
  ConversionOutcome outcome = ConversionOutcome::Failed;
  ClientFailure failure;
  // A cancel was asked for (Cancel, Esc, the dialog closed, a termination
  // signal): nothing is said.
  bool cancelled = false;
  // What the run threw; it passes on once the dialog has ended the run.
  std::exception_ptr error;
  std::string source;
  std::string output;

  bool succeeded() const { return outcome == ConversionOutcome::Succeeded; }
  // The desktop notification, given whether one of the program's windows is
  // active; none after a cancel.
  std::optional<Notice> notice(bool windowActive) const;
  // The error box's text: "### SOURCE ### " + carriage return + the failure.
  std::string errorText() const;
};

// One conversion, from the request to its outcome: the loaded file, the
// chosen output and the options as they were when the dialog opened. It runs
// the client through the session's client run, so that a termination signal
// cancels it through the session's one cancel flag; it pauses and continues
// the client for the user and leaves the pause out of the speed and the time
// left (after a pause, for the rest of the run, the client's own speed
// figure is not used: it counts the pause); and it
// removes a "qtrn.trf" that appeared beside the output during the run, when
// asked after the run or at the latest when the job goes.
class ConversionJob {
 public:
  // `client`: the pump, the process layer and the cancel check to run with;
  // `clock`: wall time in seconds from any fixed start.
  ConversionJob(ConversionRequest request, ClientRun client, std::function<double()> clock);
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  const ConversionRequest& request() const { return m_request; }
  // A job runs once; begun from its run's start on.
  bool begun() const { return m_begun; }
  // The client works: from the run's start until the client has ended.
  bool running() const { return m_running; }

  // Converts and shows the run through `view`. What the run throws is caught
  // into the value, after the client and the part file have been released.
  ConversionEnd run(const ConversionView& view);

  // Stops the client and the clock of the time left; false when no client
  // works or it is paused already.
  bool pause();
  // Continues a paused client and the clock; false when none was paused.
  bool resume();
  bool paused() const { return m_control.paused(); }

  // Removes "qtrn.trf" when it appeared during the run; once.
  void removeLeftover();

 private:
  std::string estimate(const ProgressReading& reading);

  ConversionRequest m_request;
  ClientRun m_client;
  std::function<double()> m_clock;
  ClientControl m_control;  // the client while it runs
  PausedTime m_pausedTime;
  double m_started = 0;
  std::optional<LeftoverFile> m_leftover;  // from the run's start until removed
  bool m_begun = false;
  bool m_running = false;
};

}  // namespace velmora
