#include "ConversionRun.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/LastLine.h"
#include "base/TextUtil.h"
#include "base/TimeCode.h"
#include "client/VideoStreamChoice.h"
#include "conversion/ConversionTarget.h"
#include "conversion/ConvertArguments.h"

namespace velmora {

namespace {

// What the client prints when it could not write or close its output. It
// may still exit with status 0 (a full disk while the file's index is
// written), so these fail the run like the error markers do.
constexpr std::string_view kWriteFailures[] = {
    "Error writing trailer", "Error closing file", "No space left on device",
    "Disk quota exceeded",   "Input/output error", "File too large",
};

// The line of `window` (lines end at "\r" or "\n") that holds `marker`
// outside the echoed names.
std::string LineWith(const std::string& window, std::string_view marker,
                     const std::vector<std::string>& names) {
  std::size_t from = 0;
  while (from <= window.size()) {
    const std::size_t end = std::min(window.find_first_of("\r\n", from), window.size());
    const std::string line = window.substr(from, end - from);
    if (ContainsOutsideNames(line, marker, names)) return TrimControl(line);
    from = end + 1;
  }
  return std::string(marker);
}

// The failure the error markers of a window tell, outside the file names the
// client echoes (a name may hold one); none when no marker occurs.
// "Assertion failed!" wins over "No such file"; both keep their precedence
// over a failed write, which is named by its whole line.
ClientFailure MarkerIn(const std::string& window, const std::vector<std::string>& names) {
  if (ContainsOutsideNames(window, "Assertion failed!", names))
    return ClientFailure::ClientError("Assertion failed!");
  if (ContainsOutsideNames(window, "No such file", names))
    return ClientFailure::ClientError("No such file");
  for (std::string_view marker : kWriteFailures)
    if (ContainsOutsideNames(window, marker, names))
      return ClientFailure::WriteError(LineWith(window, marker, names));
  return {};
}

}  // namespace

ConversionOutcome RunConversion(const ConversionRequest& request, const ConversionHooks& hooks,
                                ClientRun client, ClientFailure& failure) {
  const Tffinfo& info = request.info;
  const double total = ParseTimeCode(info.Duration);
  if (hooks.started) hooks.started(total);
  ConversionTarget target(request.output);
  if (!target.refusal().empty()) {
    failure = ClientFailure::WriteError(target.refusal());
    return ConversionOutcome::Failed;
  }

  client.args = BuildConvertArguments(info.FileName, target.writePath(), ChooseBitrate(info),
                                      FilterValue(request.options, info.ToneMap),
                                      !info.ToneMap.empty(), OtherVideoStreams(info));
  client.prefix = "03";
  client.pumpAt = pump::E;
  client.cancelCheck = hooks.cancelRequested;

  bool progressSeen = false;
  LastLine lastLine;
  const std::vector<std::string> names{info.FileName, target.writePath()};
  client.onChunk = [&](const std::string& chunk, const std::string& window) {
    lastLine.feed(chunk);
    ClientFailure marker = MarkerIn(window, names);
    if (marker.failed()) {
      failure = std::move(marker);
      progressSeen = false;
      return ChunkVerdict::StopFailure;
    }
    const ProgressReading reading = ReadProgress(chunk, total);
    if (reading.kind != ProgressKind::Progress) return ChunkVerdict::GoOn;
    if (hooks.progress) hooks.progress(reading);
    progressSeen = true;
    return ChunkVerdict::MarkSuccess;
  };
  // Progress alone is not success: the client must also end normally with
  // status 0, or the output may be broken.
  client.onEnd = [&](const ClientExit& exit) {
    if (!exit.normalZero()) {
      failure = ClientFailure::Ended(lastLine.text(), exit);
      return false;
    }
    return progressSeen;
  };

  const bool converted = ClientRunner(client, failure);
  if (hooks.cancelRequested && hooks.cancelRequested()) {
    target.abandon();
    return ConversionOutcome::Cancelled;
  }
  if (!converted) {
    target.abandon();
    return ConversionOutcome::Failed;
  }
  std::string notPlaced;
  if (!target.commit(notPlaced)) {
    failure = ClientFailure::WriteError(std::move(notPlaced)).after(failure);
    return ConversionOutcome::Failed;
  }
  if (hooks.completed) hooks.completed();
  return ConversionOutcome::Succeeded;
}

std::string ConversionErrorText(const std::string& source, const std::string& failure) {
  return "### " + source + " ### \r" + failure;
}

}  // namespace velmora
