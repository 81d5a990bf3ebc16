#pragma once

#include <functional>
#include <string>

#include "clearness/FilterChain.h"
#include "clearness/FrameCache.h"
#include "clearness/PreviewFile.h"
#include "client/ClientRunner.h"
#include "client/Tffinfo.h"

namespace velmora {

// One preview frame to render.
struct PreviewRequest {
  std::string fileName;
  std::string positionText;     // "HH:MM:SS.ss"
  int viewWidth = 0;            // the preview's width in the window's units
  double devicePixelRatio = 1;  // device pixels per unit on the preview's screen
  std::string widthText;        // the video's frame size, as the probe read it
  std::string heightText;
  int rotation = 0;          // the video's display rotation in degrees
  std::string durationText;  // the video's duration, as the probe read it
  ClearnessOptions options;
  std::string toneMap;   // the filters ahead of the eq for an HDR video; empty for SDR
  int videoStream = -1;  // the stream the words name (NamedVideoStream); -1: the client's choice
};

// The frame of the probed video `media` at `positionText` with `options`,
// for a view `viewWidth` wide on a screen with `devicePixelRatio`.
PreviewRequest PreviewRequestFor(const Tffinfo& media, const std::string& positionText,
                                 int viewWidth, double devicePixelRatio = 1,
                                 const ClearnessOptions& options = {});

// The frame's width: the preview's width in device pixels, so a scaled
// screen gets a picture as sharp as it can show. A ratio that is not a
// positive figure counts as 1.
int PreviewFrameWidth(int viewWidth, double devicePixelRatio);

// Near the end, where the position may lie past the last frame: the stretch
// whose last frame stands in, from a second before `positionText` (not
// before 0) up to it, as time codes. False when the position is not within
// the last second of the duration, is 0, or a text does not read.
bool LastFrameStretch(const std::string& positionText, const std::string& durationText,
                      std::string& startText, std::string& spanText);

// Shows a newly written frame, given the preview file's path. An error it
// throws passes out of RenderPreviewFrame after the client run is released.
using ShowFrame = std::function<void(const std::string& path)>;

// How long a preview client may stay silent: the window is disabled
// meanwhile and has no Cancel, so a stuck client must not keep it so.
inline constexpr int kPreviewTimeLimitMs = 60000;

// Has the client render one adjusted frame into `file` and hands a newly
// written frame to `show`. Returns false with `failure` set when a step of
// the run failed ("021" to "024"), the client stayed silent for its time
// limit, or the client wrote no frame: an old
// picture is never shown as the new one (the client's last line, or how it
// ended, says why). Within the last second, a position without a frame of
// its own shows the last frame before it (a second run, by LastFrameStretch);
// when that fails too, the first run's reason is given. `client` says how to run the client
// (message pump, process layer, client path); words, handlers, pump points and time limit are set
// here. A frame size that does not read throws NotANumber before the client is started.
bool RenderPreviewFrame(const PreviewRequest& request, PreviewFile& file, const ShowFrame& show,
                        ClientRun client, ClientFailure& failure);

// The same, keeping the decoded frame in `cache`: the first render at a
// position also writes it, later renders at that position of the unchanged
// file read it instead of the source (the picture is the same, byte for
// byte). A frame held that cannot be read is dropped and the source is read;
// a render that fails drops it too. Nothing the user sees depends on the
// cache: its own output failing never fails a render that wrote its picture.
bool RenderPreviewFrame(const PreviewRequest& request, PreviewFile& file, FrameCache& cache,
                        const ShowFrame& show, ClientRun client, ClientFailure& failure);

}  // namespace velmora
