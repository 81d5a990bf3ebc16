#include "InputLines.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Rotation.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

// More streams than any file holds; a report that lists more (a client that
// floods its output) keeps its figures but lists no more of them.
constexpr std::size_t kMaxStreams = 65536;

constexpr std::array<std::pair<std::string_view, StreamKind>, 6> kKinds{{
    {"Video", StreamKind::Video},
    {"Audio", StreamKind::Audio},
    {"Subtitle", StreamKind::Subtitle},
    {"Data", StreamKind::Data},
    {"Attachment", StreamKind::Attachment},
    {"Unknown", StreamKind::Unknown},
}};

// What the clients print after a stream's description, each as " (word)".
constexpr std::array<std::string_view, 19> kDispositions{
    "default",         "dub",           "original",     "comment",
    "lyrics",          "karaoke",       "forced",       "hearing impaired",
    "visual impaired", "clean effects", "attached pic", "timed thumbnails",
    "captions",        "descriptions",  "metadata",     "dependent",
    "still image",     "non-diegetic",  "multilayer"};

// Whether text[from, to) reads entirely as a whole number (optional sign,
// decimal digits, within the signed 32-bit range); its value when it does.
bool ReadWholeNumber(std::string_view text, std::size_t from, std::size_t to, long long& value) {
  std::size_t p = from;
  bool negative = false;
  if (p < to && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= to) return false;
  long long v = 0;
  for (; p < to; ++p) {
    if (!IsAsciiDigit(text[p])) return false;
    v = v * 10 + (text[p] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 2;
  }
  value = negative ? -v : v;
  return value >= INT_MIN && value <= INT_MAX;
}

// Every "x" of `t` with a non-zero whole number right before it (back to the
// last comma or space) and right after it (up to the next comma, cut at a
// space) is a frame size; width and height are maximised separately and keep
// their digits as printed. One pass: the positions it looks for only move
// forward.
void ReadFrameSize(std::string_view t, std::string& width, std::string& height) {
  std::string_view w;
  std::string_view h;
  long long wValue = 0;
  long long hValue = 0;
  std::size_t segmentStart = 0;   // the text after the previous "x"
  std::size_t lastSeparator = 0;  // one past the last comma or space seen
  std::size_t nextComma = 0;
  std::size_t nextSpace = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ',' || c == ' ') {
      lastSeparator = i + 1;
      continue;
    }
    if (c != 'x') continue;

    const std::size_t aFrom = std::max(segmentStart, lastSeparator);
    segmentStart = i + 1;

    if (nextComma != std::string_view::npos && nextComma <= i) nextComma = t.find(',', i + 1);
    if (nextComma == std::string_view::npos) break;  // no comma follows: no later "x" can qualify
    if (nextSpace != std::string_view::npos && nextSpace <= i) nextSpace = t.find(' ', i + 1);
    const std::size_t bTo = std::min(nextComma, nextSpace);

    long long a = 0;
    long long b = 0;
    if (!ReadWholeNumber(t, aFrom, i, a) || !ReadWholeNumber(t, i + 1, bTo, b) || a == 0 || b == 0)
      continue;
    if (a > wValue) {
      w = t.substr(aFrom, i - aFrom);
      wValue = a;
    }
    if (b > hValue) {
      h = t.substr(i + 1, bTo - i - 1);
      hValue = b;
    }
  }
  width = std::string(w);
  height = std::string(h);
}

// "Stream #0:1[0x2](eng): Audio: aac (LC), 44100 Hz, stereo, fltp (default)",
// taken apart. The language is the file's text and may hold anything, even
// "): Video: ": the kind that follows it is the last one of the line, since
// the description after it never holds one.
struct StreamHead {
  int index = -1;
  StreamKind kind = StreamKind::Unknown;
  std::size_t languageFrom = 0;  // the "(language)" in the line; empty when none
  std::size_t languageTo = 0;
  std::string_view description;  // after "Kind: "
};

bool ReadStreamHead(std::string_view body, StreamHead& head) {
  std::size_t p = 10;  // after "Stream #0:"
  const std::size_t digits = p;
  long long index = 0;
  while (p < body.size() && IsAsciiDigit(body[p]) && p - digits < 9)
    index = index * 10 + (body[p++] - '0');
  if (p == digits || (p < body.size() && IsAsciiDigit(body[p]))) return false;
  head.index = static_cast<int>(index);
  if (p < body.size() && body[p] == '[') {
    const std::size_t close = body.find(']', p);
    if (close == std::string_view::npos) return false;
    p = close + 1;
  }
  std::size_t kindAt = std::string_view::npos;
  if (p < body.size() && body[p] == '(') {
    std::size_t last = std::string_view::npos;
    for (const auto& [word, kind] : kKinds) {
      const std::string mark = "): " + std::string(word) + ": ";
      const std::size_t at = body.rfind(mark);
      if (at != std::string_view::npos && at > p && (last == std::string_view::npos || at > last))
        last = at;
    }
    if (last == std::string_view::npos) return false;
    head.languageFrom = p;
    head.languageTo = last + 1;
    kindAt = last + 3;
  } else if (body.substr(p, 2) == ": ") {
    kindAt = p + 2;
  } else {
    return false;
  }
  for (const auto& [word, kind] : kKinds) {
    if (body.substr(kindAt, word.size()) == word && body.substr(kindAt + word.size(), 2) == ": ") {
      head.kind = kind;
      head.description = body.substr(kindAt + word.size() + 2);
      return true;
    }
  }
  return false;
}

// Takes the dispositions off the end of `description`, in the order printed.
std::vector<std::string> TakeDispositions(std::string_view& description) {
  std::vector<std::string> taken;
  for (bool found = true; found;) {
    found = false;
    for (std::string_view word : kDispositions) {
      if (description.size() < word.size() + 3 || !description.ends_with(')') ||
          description.substr(description.size() - word.size() - 3, 2) != " (" ||
          description.substr(description.size() - word.size() - 1, word.size()) != word)
        continue;
      taken.emplace_back(word);
      description.remove_suffix(word.size() + 3);
      found = true;
      break;
    }
  }
  std::reverse(taken.begin(), taken.end());
  return taken;
}

// The description's items: split at each ", " outside brackets, so that
// "yuv420p(tv, bt709, progressive)" stays one.
std::vector<std::string_view> Items(std::string_view description) {
  std::vector<std::string_view> items;
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < description.size(); ++i) {
    const char c = description[i];
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && depth > 0) --depth;
    if (depth == 0 && c == ',' && i + 1 < description.size() && description[i + 1] == ' ') {
      items.push_back(description.substr(from, i - from));
      from = i + 2;
      ++i;
    }
  }
  items.push_back(description.substr(from));
  return items;
}

// "128" of "128 kb/s", "44100" of "44100 Hz": the digits of an item made of
// digits and the unit; empty otherwise.
std::string FigureWithUnit(std::string_view item, std::string_view unit) {
  if (item.size() <= unit.size() + 1 || !item.ends_with(unit) ||
      item[item.size() - unit.size() - 1] != ' ')
    return {};
  const std::string_view figure = item.substr(0, item.size() - unit.size() - 1);
  for (const char c : figure)
    if (!IsAsciiDigit(c)) return {};
  return std::string(figure);
}

// The stream's facts from its line (`body`, without its indentation);
// `shown` is the line without its language.
MediaStream ReadStream(std::string_view body, const StreamHead& head, std::string_view shown) {
  MediaStream s;
  s.index = head.index;
  s.kind = head.kind;
  if (head.languageTo > head.languageFrom)
    s.language = body.substr(head.languageFrom + 1, head.languageTo - head.languageFrom - 2);
  std::string_view description = head.description;
  s.dispositions = TakeDispositions(description);
  const std::vector<std::string_view> items = Items(description);
  s.codec = std::string(items.front().substr(0, items.front().find(' ')));
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (std::string rate = FigureWithUnit(items[i], "kb/s"); !rate.empty()) {
      s.bitrate = std::move(rate);
      break;
    }
  }
  if (s.kind == StreamKind::Video) {
    ReadFrameSize(shown, s.width, s.height);
    s.colours = StreamLineColours(shown);
  } else if (s.kind == StreamKind::Audio && items.size() > 1) {
    std::size_t layout = 1;
    s.sampleRate = FigureWithUnit(items[1], "Hz");
    if (!s.sampleRate.empty()) layout = 2;
    if (layout < items.size() && FigureWithUnit(items[layout], "kb/s").empty())
      s.channelLayout = std::string(items[layout]);
  }
  return s;
}

enum class Role { Input, Stream, Group, Metadata, SideData, Other };

struct Open {
  std::size_t indent;
  Role role;
  std::size_t stream;  // the stream (in `streams` below) whose block this is; npos: none
};

}  // namespace

InputLines ReadInputLines(std::string_view report) {
  InputLines input;
  std::vector<MediaStream> streams;
  std::vector<bool> matrixSeen;  // per stream: its first display matrix was read
  std::unordered_set<int> seen;
  std::vector<Open> open;  // the lines whose blocks are open, the header first
  constexpr std::size_t none = std::string_view::npos;

  for (std::size_t lineStart = 0; lineStart < report.size();) {
    std::size_t lineEnd = report.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = report.size();
    const std::string_view line = report.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;  // blank
    std::string_view body = line.substr(indent);
    body = body.substr(0, body.find_last_not_of(' ') + 1);

    if (open.empty()) {
      if (line.starts_with("Input #0, ")) {
        const std::string_view rest = line.substr(10);
        input.listing.format = std::string(rest.substr(0, rest.find(", from '")));
        open.push_back({0, Role::Input, none});
      }
      continue;
    }
    if (indent == 0) break;  // the block of input #0 has ended
    while (open.back().indent >= indent) open.pop_back();
    const Open& parent = open.back();

    Open self{indent, Role::Other, parent.stream};
    const bool streamsHere = parent.role == Role::Input || parent.role == Role::Group;
    if (streamsHere && body.starts_with("Stream #0:")) {
      StreamHead head;
      if (ReadStreamHead(body, head)) {
        std::string shown(line.substr(0, indent + head.languageFrom));
        shown.append(body.substr(head.languageTo));
        self = {indent, Role::Stream, none};
        if (seen.size() < kMaxStreams && seen.insert(head.index).second) {
          self.stream = streams.size();
          streams.push_back(ReadStream(body, head, shown));
          matrixSeen.push_back(false);
        }
        input.figures += shown;
        input.figures += '\n';
      }
    } else if (parent.role == Role::Input && body.starts_with("Duration: ")) {
      input.figures.append(line);
      input.figures += '\n';
    } else if (parent.role == Role::Input &&
               (body.starts_with("Stream group #0:") || body.starts_with("Program "))) {
      self.role = Role::Group;  // its streams are listed within it (9.0) or after it
    } else if (parent.role == Role::Input && body == "Chapters:") {
      input.listing.chapters = true;
    } else if (body == "Metadata:") {
      self.role = Role::Metadata;
    } else if (parent.role == Role::Stream && body == "Side data:") {
      self.role = Role::SideData;
    } else if (parent.role == Role::SideData && parent.stream != none) {
      // The first matrix is the one the client turns the picture by.
      const std::optional<int> degrees = MatrixRotation(body);
      if (degrees && !matrixSeen[parent.stream]) {
        streams[parent.stream].rotation = *degrees;
        matrixSeen[parent.stream] = true;
      }
    }
    open.push_back(self);
  }

  std::sort(streams.begin(), streams.end(),
            [](const MediaStream& a, const MediaStream& b) { return a.index < b.index; });
  input.listing.streams = std::move(streams);
  return input;
}

}  // namespace velmora
