/*
 * Builds the client's argument lists for one preview render: from the source, from the source
 * while also keeping the decoded frame raw, from a kept raw frame, or as the last frame of a
 * stretch. Each builder puts its input first and adds a stream choice where a source is read. Each
 * ends with AppendFrameWords, which adds size, filter and preview path. PreviewFrameHeight gives
 * the height those builders take.
 */
#include "PreviewArguments.h"

#include <climits>
#include <cmath>

#include "base/NotANumber.h"
#include "base/Rounding.h"
#include "base/TimeCode.h"

namespace velmora {

int PreviewFrameHeight(const std::string& widthText, const std::string& heightText, int viewWidth) {
  double height = 0;
  double width = 0;
  // Height is read first, so when both texts fail to read, the exception names the height text.
  if (!ReadDecimal(heightText, height)) throw NotANumber(heightText);
  if (!ReadDecimal(widthText, width)) throw NotANumber(widthText);
  // A zero width would divide to infinity or NaN, so it is reported against the width text
  // instead.
  if (width == 0) throw NotANumber(widthText);
  // Example: 100 / 200 * 5 = 2.5 rounds to 2, and 1080 / 1920 * 426 = 239.625 rounds to 240.
  const double h = RoundHalfEven(height / width * viewWidth);
  // The size is written as a plain unsigned 32-bit figure.
  if (!std::isfinite(h) || h < 0 || h > INT_MAX) throw NotANumber(heightText);
  return static_cast<int>(h);
}

namespace {

bool HasUpdate(const ArgumentList& words) {
  for (const ArgWord& word : words)
    if (!word.quoted && word.text == "-update") return true;
  return false;
}

// "-s WxH -vf FILTER \"PREVIEW\"": how every preview frame is written. The
// client's image writer reads a '%' in the name as a number pattern (a
// folder "v%d" becomes "v1"), so such a name gets "-update 1", which makes
// it take the name as it is.
void AppendFrameWords(ArgumentList& words, int width, int height, const ClearnessOptions& options,
                      const std::string& previewPath, const std::string& toneMap) {
  words.insert(words.end(), {Opt("-s"), Opt(std::to_string(width) + "x" + std::to_string(height)),
                             Opt("-vf"), Opt(FilterValue(options, toneMap))});
  // The whole list so far is checked, so a list that already holds -update 1, as the last-frame
  // words do, does not get it twice.
  if (previewPath.find('%') != std::string::npos && !HasUpdate(words))
    words.insert(words.end(), {Opt("-update"), Opt("1")});
  words.push_back(FileArg(previewPath));
}

// "-map 0:N": this output takes stream N of the input and nothing else.
void AppendStreamChoice(ArgumentList& words, int videoStream) {
  // A negative index adds nothing and leaves the stream choice to the client.
  if (videoStream >= 0)
    words.insert(words.end(), {Opt("-map"), Opt("0:" + std::to_string(videoStream))});
}

}  // namespace

ArgumentList BuildPreviewArguments(const std::string& positionText, const std::string& fileName,
                                   int width, int height, const ClearnessOptions& options,
                                   const std::string& previewPath, const std::string& toneMap,
                                   int videoStream) {
  ArgumentList words{Opt("-ss"), Opt(positionText), Opt("-i"), FileArg(fileName), Opt("-y")};
  AppendStreamChoice(words, videoStream);
  words.insert(words.end(), {Opt("-vframes"), Opt("1")});
  AppendFrameWords(words, width, height, options, previewPath, toneMap);
  return words;
}

ArgumentList BuildFrameKeepingArguments(const std::string& positionText,
                                        const std::string& fileName, const std::string& rawPath,
                                        int width, int height, const ClearnessOptions& options,
                                        const std::string& previewPath, const std::string& toneMap,
                                        int videoStream) {
  // Both outputs take the same stream: the kept frame must be the one shown.
  ArgumentList words{Opt("-ss"), Opt(positionText), Opt("-i"), FileArg(fileName), Opt("-y")};
  AppendStreamChoice(words, videoStream);
  // -frames:v 1, the raw codec and the raw format belong to the first output, which the raw path
  // closes; the next map starts the preview output's own options.
  words.insert(words.end(), {Opt("-frames:v"), Opt("1"), Opt("-c:v"), Opt("rawvideo"), Opt("-f"),
                             Opt("rawvideo"), FileArg(rawPath)});
  // Options hold per output, so the map is repeated here for the preview.
  AppendStreamChoice(words, videoStream);
  words.insert(words.end(), {Opt("-vframes"), Opt("1")});
  AppendFrameWords(words, width, height, options, previewPath, toneMap);
  return words;
}

ArgumentList BuildKeptFrameArguments(const FrameProperties& frame, const std::string& rawPath,
                                     int width, int height, const ClearnessOptions& options,
                                     const std::string& previewPath, const std::string& toneMap) {
  ArgumentList words = RawFrameInput(frame, rawPath);
  // No seek here: the raw input holds just the one frame.
  words.insert(words.end(), {Opt("-y"), Opt("-vframes"), Opt("1")});
  AppendFrameWords(words, width, height, options, previewPath, toneMap);
  return words;
}

ArgumentList BuildLastFrameArguments(const std::string& startText, const std::string& spanText,
                                     const std::string& fileName, int width, int height,
                                     const ClearnessOptions& options,
                                     const std::string& previewPath, const std::string& toneMap,
                                     int videoStream) {
  ArgumentList words{Opt("-ss"), Opt(startText),    Opt("-t"), Opt(spanText),
                     Opt("-i"),  FileArg(fileName), Opt("-y")};
  AppendStreamChoice(words, videoStream);
  // With -update already in the list, AppendFrameWords adds no second one, even for a path holding
  // '%'.
  words.insert(words.end(), {Opt("-update"), Opt("1")});
  AppendFrameWords(words, width, height, options, previewPath, toneMap);
  return words;
}

}  // namespace velmora
