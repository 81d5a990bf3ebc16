/*
 * Turns a probed Tffinfo into the client's conversion words. ChooseBitrate picks a usable kb/s
 * figure, and BuildConvertArguments lays out the discards, input, codec options, filter, tags and
 * output in the order the client reads them.
 */
#include "ConvertArguments.h"

#include "base/TextUtil.h"
#include "clearness/ToneMap.h"

namespace velmora {

namespace {

// A kb/s figure as ffmpeg prints it: digits, perhaps with one ".". Anything
// else (a probe that read "N/A" and the lines after it) would make the
// client refuse the option.
bool IsPlainNumber(const std::string& text) {
  bool digit = false;
  bool point = false;
  for (char c : text) {
    if (IsAsciiDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      // A second "." falls to the last branch and fails the test, so "1.2.3" is refused.
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is needed, so "" and "." are not plain numbers.
  return digit;
}

}  // namespace

std::string ChooseBitrate(const Tffinfo& info) {
  if (!info.VideoBitrate.empty() && IsPlainNumber(info.VideoBitrate)) return info.VideoBitrate;
  // When VideoBitrate holds text that is not plain, the overall Bitrate is not used in its place.
  if (info.VideoBitrate.empty() && !info.Bitrate.empty() && IsPlainNumber(info.Bitrate))
    return info.Bitrate;
  return {};
}

ArgumentList BuildConvertArguments(const std::string& sourcePath, const std::string& outputPath,
                                   const std::string& bitrateKbps, const std::string& filterValue,
                                   bool sdrTags, const std::vector<int>& leftOut) {
  ArgumentList args;
  for (const int stream : leftOut) {
    // These go before "-i" because ffmpeg applies input options to the input that follows them.
    args.push_back(Opt("-discard:" + std::to_string(stream)));
    args.push_back(Opt("all"));
  }
  args.insert(args.end(), {Opt("-i"), FileArg(sourcePath), Opt("-y")});
  if (UpperAscii(PathExtension(outputPath)) == UpperAscii(PathExtension(sourcePath))) {
    args.push_back(Opt("-c:a"));
    args.push_back(Opt("copy"));
    if (!bitrateKbps.empty()) {
      args.push_back(Opt("-b:v"));
      args.push_back(Opt(bitrateKbps + "k"));
    }
  } else {
    args.push_back(Opt("-q:a"));
    args.push_back(Opt("0"));
  }
  args.push_back(Opt("-q:v"));
  args.push_back(Opt("0"));
  args.push_back(Opt("-vf"));
  args.push_back(Opt(filterValue));
  if (sdrTags)
    for (const char* word : kSdrTags) args.push_back(Opt(word));
  args.push_back(FileArg(outputPath));
  return args;
}

}  // namespace velmora
