#include "PreviewRender.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/LastLine.h"
#include "base/NotANumber.h"
#include "base/TextUtil.h"
#include "base/TimeCode.h"
#include "clearness/PreviewArguments.h"
#include "client/Rotation.h"
#include "client/VideoStreamChoice.h"

namespace velmora {

namespace {

// Runs the client with `args` for one preview picture. `noFrame` tells a
// client that wrote nothing apart from a run that failed on its way.
// `report`, when given, gets the start of the client's output.
bool RunForFrame(ClientRun client, const std::function<ArgumentList(const std::string&)>& words,
                 PreviewFile& file, const ShowFrame& show, ClientFailure& failure, bool& noFrame,
                 std::string* report = nullptr) {
  // Emptying the file may claim it anew (its path no longer named the file
  // held): the words take the path after it.
  file.prepare();
  const std::string target = file.path();
  client.args = words(target);
  client.prefix = "02";
  client.pumpAt = pump::A | pump::B | pump::C | pump::D | pump::E;
  client.timeLimitMs = kPreviewTimeLimitMs;
  // Only the last line is kept: it says why when no frame was written.
  LastLine lastLine;
  client.onChunk = [&lastLine, report](const std::string& chunk, const std::string&) {
    lastLine.feed(chunk);
    // The streams are described long before the frame is written.
    constexpr std::size_t kReportLimit = 1 << 20;
    if (report != nullptr && report->size() < kReportLimit) report->append(chunk);
    return ChunkVerdict::GoOn;
  };
  noFrame = false;
  client.onEnd = [&](const ClientExit& exit) {
    if (!file.hasNewFrame()) {
      noFrame = true;
      failure = ClientFailure::Ended(lastLine.text(), exit);
      return false;
    }
    show(target);
    return true;
  };
  return ClientRunner(client, failure);
}

}  // namespace

bool LastFrameStretch(const std::string& positionText, const std::string& durationText,
                      std::string& startText, std::string& spanText) {
  double position = 0;
  double duration = 0;
  try {
    position = ParseTimeCode(positionText);
    duration = ParseTimeCode(durationText);
  } catch (const NotANumber&) {
    return false;
  }
  if (!std::isfinite(position) || !std::isfinite(duration)) return false;
  if (position < duration - 1.0 || position <= 0) return false;
  const double start = std::max(0.0, position - 1.0);
  startText = FormatTimeCode(std::round(start * 100) / 100);
  spanText = FormatTimeCode(std::round((position - start) * 100) / 100);
  return true;
}

PreviewRequest PreviewRequestFor(const Tffinfo& media, const std::string& positionText,
                                 int viewWidth, double devicePixelRatio,
                                 const ClearnessOptions& options) {
  PreviewRequest request;
  request.fileName = media.FileName;
  request.positionText = positionText;
  request.viewWidth = viewWidth;
  request.devicePixelRatio = devicePixelRatio;
  request.widthText = media.Width;
  request.heightText = media.Height;
  request.durationText = media.Duration;
  request.rotation = media.Rotation;
  request.options = options;
  request.toneMap = media.ToneMap;
  request.videoStream = NamedVideoStream(media);
  return request;
}

int PreviewFrameWidth(int viewWidth, double devicePixelRatio) {
  if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0 || devicePixelRatio > 16)
    return viewWidth;
  return static_cast<int>(std::lround(viewWidth * devicePixelRatio));
}

namespace {

struct FrameSize {
  int width = 0;
  int height = 0;
};

FrameSize PreviewSize(const PreviewRequest& request) {
  const int width = PreviewFrameWidth(request.viewWidth, request.devicePixelRatio);
  // The client turns the picture upright; the size asked is the upright one.
  const bool turned = IsQuarterTurn(request.rotation);
  return {width, PreviewFrameHeight(turned ? request.heightText : request.widthText,
                                    turned ? request.widthText : request.heightText, width)};
}

// Follows a first run that wrote no frame: near the end, the last frame
// before the position stands in.
bool RenderLastFrame(const PreviewRequest& request, FrameSize size, PreviewFile& file,
                     const ShowFrame& show, const ClientRun& client, ClientFailure& failure) {
  // The container's duration often runs past the last frame, so a position
  // near the end may have no frame of its own.
  std::string start;
  std::string span;
  if (!LastFrameStretch(request.positionText, request.durationText, start, span)) return false;
  ClientFailure retryFailure;
  bool noFrame = false;
  const auto lastFrameWords = [&](const std::string& target) {
    return BuildLastFrameArguments(start, span, request.fileName, size.width, size.height,
                                   request.options, target, request.toneMap, request.videoStream);
  };
  if (!RunForFrame(client, lastFrameWords, file, show, retryFailure, noFrame))
    return false;  // the first run's reason is the one that concerns the user
  failure = {};
  return true;
}

}  // namespace

bool RenderPreviewFrame(const PreviewRequest& request, PreviewFile& file, const ShowFrame& show,
                        ClientRun client, ClientFailure& failure) {
  const FrameSize size = PreviewSize(request);
  bool noFrame = false;
  const auto frameWords = [&](const std::string& target) {
    return BuildPreviewArguments(request.positionText, request.fileName, size.width, size.height,
                                 request.options, target, request.toneMap, request.videoStream);
  };
  if (RunForFrame(client, frameWords, file, show, failure, noFrame)) return true;
  return noFrame && RenderLastFrame(request, size, file, show, client, failure);
}

bool RenderPreviewFrame(const PreviewRequest& request, PreviewFile& file, FrameCache& cache,
                        const ShowFrame& show, ClientRun client, ClientFailure& failure) {
  const FrameSize size = PreviewSize(request);
  bool noFrame = false;
  if (cache.holds(request.fileName, request.positionText)) {
    const auto keptWords = [&](const std::string& target) {
      return BuildKeptFrameArguments(cache.properties(), cache.path(), size.width, size.height,
                                     request.options, target, request.toneMap);
    };
    if (RunForFrame(client, keptWords, file, show, failure, noFrame)) return true;
    failure = {};  // the source's own run says what concerns the user
  }
  const std::string rawPath =
      cache.prepare(PathFolder(file.path()), request.fileName, request.positionText);
  std::string report;
  const auto frameWords = [&](const std::string& target) {
    if (rawPath.empty())
      return BuildPreviewArguments(request.positionText, request.fileName, size.width, size.height,
                                   request.options, target, request.toneMap, request.videoStream);
    return BuildFrameKeepingArguments(request.positionText, request.fileName, rawPath, size.width,
                                      size.height, request.options, target, request.toneMap,
                                      request.videoStream);
  };
  if (RunForFrame(client, frameWords, file, show, failure, noFrame, &report)) {
    if (!rawPath.empty()) cache.keep(report);
    return true;
  }
  cache.drop();
  return noFrame && RenderLastFrame(request, size, file, show, client, failure);
}

}  // namespace velmora
