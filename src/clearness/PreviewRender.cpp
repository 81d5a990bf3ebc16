#include "PreviewRender.h"

#include "clearness/PreviewArguments.h"
#include "client/LastLine.h"

namespace velmora {

bool RenderPreviewFrame(const PreviewRequest& request, PreviewFile& file, const ShowFrame& show,
                        ClientRun client, std::string& failureCode) {
  const int width = request.viewWidth;
  const int height = PreviewFrameHeight(request.widthText, request.heightText, width);
  const std::string& target = file.path();

  client.args = BuildPreviewArguments(request.positionText, request.fileName, width, height,
                                      request.options, target);
  client.prefix = "02";
  client.pumpAt = pump::A | pump::B | pump::C | pump::D | pump::E;
  client.timeLimitMs = kPreviewTimeLimitMs;
  // Only the last line is kept: it says why when no frame was written.
  LastLine lastLine;
  client.onChunk = [&lastLine](const std::string& chunk, const std::string&) {
    lastLine.feed(chunk);
    return ChunkVerdict::GoOn;
  };
  client.onEnd = [&](const ClientExit& exit) {
    if (!file.hasNewFrame()) {
      failureCode = FailureText(lastLine.text(), exit);
      return false;
    }
    show(target);
    return true;
  };
  file.prepare();
  return ClientRunner(client, failureCode);
}

}  // namespace velmora
