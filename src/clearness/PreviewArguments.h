#pragma once

#include <string>

#include "clearness/FilterChain.h"
#include "clearness/FrameProperties.h"
#include "client/ArgumentList.h"

namespace velmora {

// Each builder takes `toneMap`, the filters ahead of the eq for an HDR video
// (empty: the eq alone, the words unchanged); FILTER below is
// FilterValue(options, toneMap). Those that read the source take
// `videoStream`, the absolute index of the stream to render when the words
// must name it (NamedVideoStream): "-map 0:N" then stands before each
// output's own options ([MAP] below); -1 leaves the choice to the client and
// the words unchanged.

// The preview's frame height: heightText / widthText * viewWidth, rounded
// half to even. The texts are read as decimal numbers, height first; a text
// that does not read, a width of 0 or a result outside 0..INT_MAX throws
// NotANumber.
int PreviewFrameHeight(const std::string& widthText, const std::string& heightText, int viewWidth);

// " -ss POS -i \"FILE\" -y [MAP] -vframes 1 -s WxH -vf FILTER \"PREVIEW\"".
ArgumentList BuildPreviewArguments(const std::string& positionText, const std::string& fileName,
                                   int width, int height, const ClearnessOptions& options,
                                   const std::string& previewPath, const std::string& toneMap = {},
                                   int videoStream = -1);

// The preview's words with one more output ahead of the preview's own
// options: the decoded frame, unscaled and unfiltered, written raw to
// `rawPath`. " -ss POS -i \"FILE\" -y [MAP] -frames:v 1 -c:v rawvideo -f
// rawvideo \"RAW\" [MAP] -vframes 1 -s WxH -vf FILTER \"PREVIEW\"".
ArgumentList BuildFrameKeepingArguments(const std::string& positionText,
                                        const std::string& fileName, const std::string& rawPath,
                                        int width, int height, const ClearnessOptions& options,
                                        const std::string& previewPath,
                                        const std::string& toneMap = {}, int videoStream = -1);

// The preview's words reading the raw frame at `rawPath` instead of seeking
// the source: RawFrameInput, then " -y -vframes 1 -s WxH -vf FILTER
// \"PREVIEW\"" as for the source.
ArgumentList BuildKeptFrameArguments(const FrameProperties& frame, const std::string& rawPath,
                                     int width, int height, const ClearnessOptions& options,
                                     const std::string& previewPath,
                                     const std::string& toneMap = {});

// The words that render the last frame of the stretch [start, start + span):
// every frame of it is written over the preview file in turn, so the file
// ends holding the last one. " -ss START -t SPAN -i \"FILE\" -y [MAP]
// -update 1 -s WxH -vf FILTER \"PREVIEW\"".
ArgumentList BuildLastFrameArguments(const std::string& startText, const std::string& spanText,
                                     const std::string& fileName, int width, int height,
                                     const ClearnessOptions& options,
                                     const std::string& previewPath,
                                     const std::string& toneMap = {}, int videoStream = -1);

}  // namespace velmora
