#pragma once

#include <functional>
#include <string>

#include "clearness/FilterChain.h"
#include "client/ClientRunner.h"
#include "client/Tffinfo.h"
#include "conversion/ProgressChunk.h"

namespace velmora {

// One conversion of the loaded video into the chosen output.
struct ConversionRequest {
  Tffinfo info;        // FileName is the source; Duration and the bit rates are used
  std::string output;  // the path the user chose
  ClearnessOptions options;
};

// What a run asks of the window that follows it.
struct ConversionHooks {
  // Once, with the video's length in seconds, as soon as it has been read.
  std::function<void(double totalSeconds)> started;
  // Each progress line whose time reads.
  std::function<void(const ProgressReading&)> progress;
  // Once the run has succeeded and the output is in place: the gauge goes
  // full, although a client's last progress line may stop short of the
  // duration (7.1 ends a 10 s video at 00:00:09.92) with every frame written.
  std::function<void()> completed;
  // Asked at the start of every polling cycle and once more after the run.
  std::function<bool()> cancelRequested;
};

enum class ConversionOutcome { Succeeded, Failed, Cancelled };

// Converts the whole video with the client and puts the output in place.
// Success needs at least one progress line and a client that ended by itself
// with status 0; an error marker in the output ("No such file", "Assertion
// failed!", or a line saying the output could not be written or closed, as
// "Error writing trailer …: No space left on device"; outside the echoed file
// names) fails the run at once, whatever the exit status. On failure
// `failure` holds the marker or that line, the failed step's code ("031" to
// "034"), the client's last line or how it ended, or why the output could not
// be made or put in place. A file being replaced stays as it was
// unless the run succeeded. A duration that does not read throws
// NotANumber before the client is started. `client` says how to run the
// client; words, handlers and pump points are set here.
ConversionOutcome RunConversion(const ConversionRequest& request, const ConversionHooks& hooks,
                                ClientRun client, ClientFailure& failure);

// The failed conversion's message: "### SOURCE ### " + carriage return +
// the failure text.
std::string ConversionErrorText(const std::string& source, const std::string& failure);

}  // namespace velmora
