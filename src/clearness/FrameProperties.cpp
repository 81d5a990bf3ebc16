/*
 * Reads the client's report for the raw output's video stream and turns it into properties that a
 * raw frame can be read back with. ReadFrameProperties finds the output's stream line, then
 * FindLayout, ReadDetails (with ReadColours) and ReadSize each check one part, and any part not
 * recognised fails the whole read. RawFrameBytes derives the expected file size from the same
 * layout table, and RawFrameInput turns the properties into input words.
 */
#include "FrameProperties.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace velmora {

namespace {

// A planar layout: full-size planes (luma, alpha, or all three of RGB),
// chroma planes subsampled by 2^shiftX x 2^shiftY, bytes per sample.
struct Layout {
  std::string_view name;
  int fullPlanes;
  int chromaPlanes;
  int shiftX;
  int shiftY;
  int bytes;
};

// Only the layouts whose cached renders were compared byte for byte with the
// direct ones; any other format is rendered from the source.
constexpr std::array kLayouts{
    Layout{"yuv420p", 1, 2, 1, 1, 1},     Layout{"yuvj420p", 1, 2, 1, 1, 1},
    Layout{"yuv422p", 1, 2, 1, 0, 1},     Layout{"yuvj422p", 1, 2, 1, 0, 1},
    Layout{"yuv444p", 1, 2, 0, 0, 1},     Layout{"yuvj444p", 1, 2, 0, 0, 1},
    Layout{"yuv420p10le", 1, 2, 1, 1, 2}, Layout{"yuv422p10le", 1, 2, 1, 0, 2},
    Layout{"yuv444p10le", 1, 2, 0, 0, 2},
};

// Linear search by exact name; a format that is not listed gives null, which both the parser and
// RawFrameBytes treat as unusable.
const Layout* FindLayout(std::string_view name) {
  for (const Layout& layout : kLayouts)
    if (layout.name == name) return &layout;
  return nullptr;
}

// Names the client prints for a colour property, and the word its option
// takes for them where the two differ.
struct Spelling {
  std::string_view printed;
  std::string_view word;
};

// Range words are accepted as printed; a detail that matches none of them is tried as colours.
constexpr std::array<std::string_view, 3> kRanges{"unknown", "tv", "pc"};
// Colour space names as printed, each paired with the option's word; only gbr is spelled
// differently.
constexpr std::array<Spelling, 14> kSpaces{{{"gbr", "rgb"},
                                            {"bt709", "bt709"},
                                            {"unknown", "unknown"},
                                            {"fcc", "fcc"},
                                            {"bt470bg", "bt470bg"},
                                            {"smpte170m", "smpte170m"},
                                            {"smpte240m", "smpte240m"},
                                            {"ycgco", "ycgco"},
                                            {"bt2020nc", "bt2020nc"},
                                            {"bt2020c", "bt2020c"},
                                            {"smpte2085", "smpte2085"},
                                            {"chroma-derived-nc", "chroma-derived-nc"},
                                            {"chroma-derived-c", "chroma-derived-c"},
                                            {"ictcp", "ictcp"}}};
// Primaries need no second spelling: the printed name is also the option word.
constexpr std::array<std::string_view, 13> kPrimaries{
    "bt709",  "unknown",  "bt470m",   "bt470bg",  "smpte170m", "smpte240m", "film",
    "bt2020", "smpte428", "smpte431", "smpte432", "ebu3213",   "jedec-p22"};
// Transfer names; the two printed bt470 names map to option words different from themselves.
constexpr std::array<Spelling, 17> kTransfers{{{"bt709", "bt709"},
                                               {"unknown", "unknown"},
                                               {"bt470m", "gamma22"},
                                               {"bt470bg", "gamma28"},
                                               {"smpte170m", "smpte170m"},
                                               {"smpte240m", "smpte240m"},
                                               {"linear", "linear"},
                                               {"log100", "log100"},
                                               {"log316", "log316"},
                                               {"iec61966-2-4", "iec61966-2-4"},
                                               {"bt1361e", "bt1361e"},
                                               {"iec61966-2-1", "iec61966-2-1"},
                                               {"bt2020-10", "bt2020-10"},
                                               {"bt2020-12", "bt2020-12"},
                                               {"smpte2084", "smpte2084"},
                                               {"smpte428", "smpte428"},
                                               {"arib-std-b67", "arib-std-b67"}}};

template <typename List>
bool Contains(const List& list, std::string_view name) {
  for (const auto& entry : list)
    if (entry == name) return true;
  return false;
}

template <std::size_t N>
bool Spell(const std::array<Spelling, N>& list, std::string_view printed, std::string& word) {
  // An empty name is refused before the search.
  if (printed.empty()) return false;
  for (const Spelling& s : list) {
    if (s.printed != printed) continue;
    word = s.word;
    return true;
  }
  return false;
}

// "bt709" or "bt709/unknown/smpte170m".
bool ReadColours(std::string_view text, FrameProperties& p) {
  // A single name stands for space, primaries and transfer at once, so it must be in all three
  // lists: "bt709" passes, while "gbr" fails because it is no primaries name.
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) {
    // One name: all three are the same.
    if (!Contains(kPrimaries, text)) return false;
    p.primaries = text;
    return Spell(kSpaces, text, p.space) && Spell(kTransfers, text, p.transfer);
  }
  // Three names split by slashes are space/primaries/transfer: "bt709/unknown/smpte170m" gives
  // space bt709, primaries unknown and transfer smpte170m. A further slash stays in the transfer
  // part and fails its lookup.
  const std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view primaries = text.substr(first + 1, second - first - 1);
  if (!Contains(kPrimaries, primaries)) return false;
  p.primaries = primaries;
  return Spell(kSpaces, text.substr(0, first), p.space) &&
         Spell(kTransfers, text.substr(second + 1), p.transfer);
}

// The part in brackets after the pixel format: "tv, bt709, progressive".
// Each detail must be one the frame can be read back with.
bool ReadDetails(std::string_view details, FrameProperties& p) {
  while (!details.empty()) {
    // Splits on a comma followed by a space; the last item takes the rest of the text.
    const std::size_t comma = details.find(", ");
    const std::string_view item = details.substr(0, comma);
    details = comma == std::string_view::npos ? std::string_view() : details.substr(comma + 2);
    // Any other field-order word falls through to ReadColours and fails there.
    if (item == "progressive") continue;  // an interlaced frame is not taken
    if (Contains(kRanges, item)) {
      p.range = item;
      continue;
    }
    // A later range or colour item overwrites an earlier one.
    if (!ReadColours(item, p)) return false;
  }
  return true;
}

bool ReadSize(std::string_view text, int& width, int& height) {
  // Only the text up to the first space or comma is the size: "160x120 [SAR 1:1 DAR 4:3]" reads as
  // 160 and 120.
  const std::string s(text.substr(0, text.find_first_of(" ,")));
  char* end = nullptr;
  const long w = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != 'x') return false;
  const char* hStart = end + 1;
  const long h = std::strtol(hStart, &end, 10);
  // The height must end the text exactly, and both sides must lie in 1..65536.
  if (end == hStart || *end != '\0' || w <= 0 || h <= 0 || w > 65536 || h > 65536) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace

bool ReadFrameProperties(const std::string& report, FrameProperties& properties) {
  // The last such line: the client describes its outputs after everything it
  // echoes of the input.
  const std::size_t output = report.rfind("\nOutput #0, rawvideo, to '");
  // The report is searched from its end, so the last output header is the one taken.
  if (output == std::string::npos) return false;
  constexpr std::string_view kVideo = ": Video: rawvideo";
  // The stream line is searched only after the output header, so an input stream #0:0 echoed
  // earlier is never taken.
  const std::size_t stream = report.find("\n  Stream #0:0", output);
  if (stream == std::string::npos) return false;
  const std::size_t lineEnd = report.find('\n', stream + 1);
  const std::string_view line = std::string_view(report).substr(
      stream + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - stream - 1);
  const std::size_t video = line.find(kVideo);
  if (video == std::string_view::npos) return false;
  // "(I420 / 0x30323449), yuv420p(…), 160x120 …": the tag in brackets
  // first, where the format has one.
  std::string_view rest = line.substr(video + kVideo.size());
  // Without a closing bracket, find gives npos, and adding one wraps to 0; rest stays as it was
  // and then fails the comma check.
  if (rest.starts_with(" (")) rest = rest.substr(rest.find(")") + 1);
  if (!rest.starts_with(", ")) return false;
  rest = rest.substr(2);
  const std::size_t open = rest.find('(');
  const std::size_t close = rest.find("), ");
  // The details run from the first '(' to the first "), "; a closing bracket ahead of the opening
  // one fails the read.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return false;
  FrameProperties p;
  p.pixelFormat = rest.substr(0, open);
  if (FindLayout(p.pixelFormat) == nullptr) return false;
  if (!ReadDetails(rest.substr(open + 1, close - open - 1), p)) return false;
  if (!ReadSize(rest.substr(close + 3), p.width, p.height)) return false;
  // The caller's properties are written only on success, so a failed read leaves them unchanged.
  properties = p;
  return true;
}

long long RawFrameBytes(const FrameProperties& p) {
  const Layout* layout = FindLayout(p.pixelFormat);
  // The result is -1 as well for a size that is not positive.
  if (layout == nullptr || p.width <= 0 || p.height <= 0) return -1;
  const long long w = p.width;
  const long long h = p.height;
  // Chroma planes round their size up, as the client writes them.
  const long long cw = (w + (1LL << layout->shiftX) - 1) >> layout->shiftX;
  const long long ch = (h + (1LL << layout->shiftY) - 1) >> layout->shiftY;
  return layout->bytes * (layout->fullPlanes * w * h + layout->chromaPlanes * cw * ch);
}

ArgumentList RawFrameInput(const FrameProperties& p, const std::string& rawPath) {
  // Each recorded property becomes an option ahead of -i, so the raw bytes are read with the same
  // format, size and colour tags; the path goes in as a file argument.
  return {Opt("-f"),
          Opt("rawvideo"),
          Opt("-pixel_format"),
          Opt(p.pixelFormat),
          Opt("-video_size"),
          Opt(std::to_string(p.width) + "x" + std::to_string(p.height)),
          Opt("-color_range"),
          Opt(p.range),
          Opt("-colorspace"),
          Opt(p.space),
          Opt("-color_primaries"),
          Opt(p.primaries),
          Opt("-color_trc"),
          Opt(p.transfer),
          Opt("-i"),
          FileArg(rawPath)};
}

}  // namespace velmora
