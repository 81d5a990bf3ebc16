#include "ProbeMedia.h"

#include <algorithm>
#include <utility>

#include "AsClientPrints.h"
#include "ClientRunner.h"
#include "InputLines.h"
#include "VideoStreamChoice.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

// Output beyond this is not collected: the facts the probe wants come first,
// and a client that floods the pipe must not exhaust memory.
constexpr std::size_t kMaxOutput = 16u << 20;

void ReadDuration(const std::string& t, Tffinfo& info) {
  const std::size_t at = t.find("Duration: ");
  if (at == std::string::npos) return;
  const std::size_t from = at + 10;
  const std::size_t comma = t.find(',', from);
  info.Duration = comma == std::string::npos
                      ? std::string()
                      : TrimControl(std::string_view(t).substr(from, comma - from));
}

void ReadBitrate(const std::string& t, Tffinfo& info) {
  const std::size_t at = t.find("bitrate: ");
  if (at == std::string::npos) return;
  const std::size_t from = at + 9;
  const std::size_t unit = t.find("kb/s", from);
  info.Bitrate = unit == std::string::npos
                     ? std::string()
                     : TrimControl(std::string_view(t).substr(from, unit - from));
}

// Each piece of the output before a "kb/s" that belongs to a video stream
// line of input #0 gives the figure after its last comma; the last one wins.
void ReadVideoBitrate(const std::string& t, Tffinfo& info) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t unit = t.find("kb/s", start);
    if (unit == std::string::npos) return;
    const std::string_view piece = std::string_view(t).substr(start, unit - start);
    const std::size_t video = piece.find(": Video:");
    const std::size_t audio = piece.find(": Audio:");
    if (piece.find("#0:") != std::string_view::npos && video != std::string_view::npos &&
        (audio == std::string_view::npos || video > audio)) {
      const std::size_t comma = piece.rfind(',');
      info.VideoBitrate =
          TrimControl(comma == std::string_view::npos ? piece : piece.substr(comma + 1));
    }
    start = unit + 5;
    if (start > t.size()) return;
  }
}

}  // namespace

std::string WithoutEchoedPath(const std::string& output, const std::string& path) {
  if (path.empty()) return output;
  // Both forms have the same length: the client only swaps bytes for "?".
  const std::string printed = AsClientPrints(path);
  const auto next = [&](std::size_t from) {
    const std::size_t given = output.find(path, from);
    return printed == path ? given : std::min(given, output.find(printed, from));
  };
  std::string text;
  text.reserve(output.size());
  std::size_t from = 0;
  for (std::size_t at = next(0); at != std::string::npos; at = next(from)) {
    text.append(output, from, at - from);
    from = at + path.size();
  }
  text.append(output, from, std::string::npos);
  return text;
}

ArgumentList ProbeArguments(const std::string& path) {
  return {Opt("-i"), FileArg(path)};
}

bool ReadProbeOutput(const std::string& output, Tffinfo& info) {
  // The figures come from the input's own lines only: the file's metadata,
  // printed among them, may read like any of them.
  InputLines input = ReadInputLines(output);
  ReadDuration(input.figures, info);
  ReadBitrate(input.figures, info);
  ReadVideoBitrate(input.figures, info);
  info.Streams = std::move(input.listing);
  info.VideoStream = RenderedVideoStream(info.Streams);
  const MediaStream* video = info.Streams.stream(info.VideoStream);
  info.Width = video != nullptr ? video->width : std::string();
  info.Height = video != nullptr ? video->height : std::string();
  info.Rotation = video != nullptr ? video->rotation : 0;
  info.Colours = video != nullptr ? video->colours : VideoColours{};
  const std::string duration = TrimControl(info.Duration);
  return !duration.empty() && info.Duration != "0" && info.Duration != "N/A";
}

bool ProbeMedia(const std::string& path, ClientFailure& failure, Tffinfo& info, std::string& output,
                ClientRun run) {
  run.args = ProbeArguments(path);
  run.prefix = "01";
  run.onStart = [&output] { output.clear(); };
  run.onChunk = [&output](const std::string& chunk, const std::string&) {
    if (output.size() < kMaxOutput) output.append(chunk, 0, kMaxOutput - output.size());
    return ChunkVerdict::GoOn;
  };
  run.onEnd = [&](const ClientExit&) {
    if (ReadProbeOutput(WithoutEchoedPath(output, path), info)) return true;
    failure = ClientFailure::NoDuration();
    return false;
  };
  run.pumpAt = pump::D | pump::EWithoutRead;
  run.timeLimitMs = 60000;  // the window is disabled meanwhile; a stuck client must not keep it so
  return ClientRunner(run, failure);
}

}  // namespace velmora
