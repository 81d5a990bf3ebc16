#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "client/Tffinfo.h"

// The probe's reading rules transcribed literally, for tests and fuzz targets
// to compare the program's one-pass reading with: slow (quadratic), but with
// nothing clever that could be wrong in the same way. Qt-free. The figures
// are read from the input's own lines only (the Duration line and the stream
// lines); the frame size is the rendered stream's.
namespace velmora::test::reference {

inline std::string Trim(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  return std::string(t);
}

// An optional sign and decimal digits, within the signed 32-bit range.
inline bool WholeNumber(std::string_view s, long long& value) {
  std::size_t p = 0;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  if (p == s.size()) return false;
  for (std::size_t i = p; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  while (p + 1 < s.size() && s[p] == '0') ++p;
  if (s.size() - p > 10) return false;
  long long v = 0;
  for (; p < s.size(); ++p) v = v * 10 + (s[p] - '0');
  value = negative ? -v : v;
  return value >= INT_MIN && value <= INT_MAX;
}

// The pair rule for frame sizes over `t`: every "x" with a whole
// number back to the last comma or space before it and up to the next comma
// (cut at a space) after it; width and height maximised separately.
inline void NaiveFrameSize(std::string_view t, std::string& width, std::string& height) {
  std::string w;
  std::string h;
  for (std::string_view s = t;;) {
    const std::size_t x = s.find('x');
    if (x == std::string_view::npos) break;
    std::string_view a = s.substr(0, x);
    if (const std::size_t c = a.rfind(','); c != std::string_view::npos) a = a.substr(c + 1);
    if (const std::size_t c = a.rfind(' '); c != std::string_view::npos) a = a.substr(c + 1);
    std::string_view b = s.substr(x + 1);
    if (const std::size_t c = b.find(','); c == std::string_view::npos) {
      b = {};
    } else {
      b = b.substr(0, c);
      if (const std::size_t sp = b.find(' '); sp != std::string_view::npos) b = b.substr(0, sp);
    }
    long long av = 0;
    long long bv = 0;
    if (WholeNumber(a, av) && WholeNumber(b, bv) && av != 0 && bv != 0) {
      if (w.empty()) w = "0";
      if (h.empty()) h = "0";
      long long wv = 0;
      long long hv = 0;
      WholeNumber(w, wv);
      WholeNumber(h, hv);
      if (av > wv) w = std::string(a);
      if (bv > hv) h = std::string(b);
    }
    s = s.substr(x + 1);
  }
  width = w == "0" ? std::string() : w;
  height = h == "0" ? std::string() : h;
}

// One stream line of the input, as the reading sees it.
struct StreamLine {
  int index = -1;
  bool video = false;
  bool cover = false;
  bool preferred = false;  // "(default)"
  std::string shown;       // the line without its language
};

inline constexpr std::string_view kKinds[] = {"Video", "Audio",      "Subtitle",
                                              "Data",  "Attachment", "Unknown"};
inline constexpr std::string_view kDispositionWords[] = {
    "default",         "dub",           "original",     "comment",
    "lyrics",          "karaoke",       "forced",       "hearing impaired",
    "visual impaired", "clean effects", "attached pic", "timed thumbnails",
    "captions",        "descriptions",  "metadata",     "dependent",
    "still image",     "non-diegetic",  "multilayer"};

// `body`: the line without its indentation and trailing spaces, starting
// with "Stream #0:". False when it is no stream line.
inline bool ReadStreamLine(std::string_view indentation, std::string_view body, StreamLine& out) {
  std::size_t p = 10;
  std::string digits;
  while (p < body.size() && body[p] >= '0' && body[p] <= '9') digits += body[p++];
  if (digits.empty() || digits.size() > 9) return false;
  out.index = std::stoi(digits);
  if (p < body.size() && body[p] == '[') {
    const std::size_t close = body.find(']', p);
    if (close == std::string_view::npos) return false;
    p = close + 1;
  }
  std::string_view kind;
  std::string_view description;
  std::string_view kept = body;  // the line as shown, language left out
  std::string shown;
  if (p < body.size() && body[p] == '(') {
    // The last "): Kind: " of the line ends the language.
    std::size_t best = std::string_view::npos;
    for (std::string_view k : kKinds) {
      for (std::size_t at = p + 1;
           (at = body.find("): " + std::string(k) + ": ", at)) != std::string_view::npos; ++at) {
        if (best == std::string_view::npos || at > best) best = at;
      }
    }
    if (best == std::string_view::npos) return false;
    shown = std::string(indentation) + std::string(body.substr(0, p)) +
            std::string(body.substr(best + 1));
    kept = body.substr(best + 3);
  } else {
    if (body.substr(p, 2) != ": ") return false;
    shown = std::string(indentation) + std::string(body);
    kept = body.substr(p + 2);
  }
  for (std::string_view k : kKinds) {
    if (kept.substr(0, k.size() + 2) == std::string(k) + ": ") {
      kind = k;
      description = kept.substr(k.size() + 2);
    }
  }
  if (kind.empty()) return false;
  out.video = kind == "Video";
  out.shown = shown;
  for (bool more = true; more;) {
    more = false;
    for (std::string_view word : kDispositionWords) {
      const std::string tail = " (" + std::string(word) + ")";
      if (description.size() >= tail.size() &&
          description.substr(description.size() - tail.size()) == tail) {
        if (word == "attached pic") out.cover = true;
        if (word == "default") out.preferred = true;
        description = description.substr(0, description.size() - tail.size());
        more = true;
      }
    }
  }
  return true;
}

// The input's own lines read the slow way: each line's parent is the
// nearest line above it, after the "Input #0, " line, with less
// indentation. Returns the Duration and stream lines as the figures are read
// from them; `streams` gets the stream lines, each index once.
inline std::string OwnLines(std::string_view t, std::vector<StreamLine>& streams) {
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < t.size();) {
    std::size_t end = t.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = t.size();
    lines.push_back(t.substr(from, end - from));
    from = end + 1;
  }
  const auto indentOf = [](std::string_view l) {
    std::size_t i = 0;
    while (i < l.size() && l[i] == ' ') ++i;
    return i;
  };
  const auto bodyOf = [&](std::string_view l) {
    std::string_view b = l.substr(indentOf(l));
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return b;
  };
  std::size_t header = 0;
  while (header < lines.size() && !(lines[header].substr(0, 10) == "Input #0, ")) ++header;
  if (header == lines.size()) return {};
  std::size_t last = header + 1;  // one past the block's last line
  while (last < lines.size() && (bodyOf(lines[last]).empty() || indentOf(lines[last]) > 0)) ++last;

  // What each line is: 'I' the input, 'S' a stream, 'G' a group or program,
  // 'M' metadata, 'D' side data, 'o' anything else; blank lines are none.
  std::vector<char> role(lines.size(), ' ');
  std::vector<int> stream(lines.size(), -1);  // the stream whose block a line is in
  role[header] = 'I';
  std::string figures;
  std::vector<int> seen;
  for (std::size_t i = header + 1; i < last; ++i) {
    const std::string_view b = bodyOf(lines[i]);
    if (b.empty()) continue;
    std::size_t parent = i - 1;
    while (parent > header &&
           (role[parent] == ' ' || indentOf(lines[parent]) >= indentOf(lines[i])))
      --parent;
    const char up = role[parent];
    stream[i] = stream[parent];
    role[i] = 'o';
    StreamLine line;
    if ((up == 'I' || up == 'G') && b.substr(0, 10) == "Stream #0:" &&
        ReadStreamLine(lines[i].substr(0, indentOf(lines[i])), b, line)) {
      role[i] = 'S';
      figures += line.shown + "\n";
      bool again = false;
      for (int s : seen) again = again || s == line.index;
      stream[i] = again ? -1 : line.index;
      if (!again) {
        seen.push_back(line.index);
        streams.push_back(line);
      }
    } else if (up == 'I' && b.substr(0, 10) == "Duration: ") {
      figures += std::string(lines[i]) + "\n";
    } else if (up == 'I' &&
               (b.substr(0, 16) == "Stream group #0:" || b.substr(0, 8) == "Program ")) {
      role[i] = 'G';
    } else if (b == "Metadata:") {
      role[i] = 'M';
    } else if (up == 'S' && b == "Side data:") {
      role[i] = 'D';
    }
  }
  return figures;
}

struct Expected {
  bool hasDuration = false;
  std::string duration;
  bool hasBitrate = false;
  std::string bitrate;
  bool hasVideoBitrate = false;
  std::string videoBitrate;
  std::string width;
  std::string height;
  int videoStream = -1;
};

inline Expected ReadNaively(std::string_view report) {
  Expected e;
  std::vector<StreamLine> streams;
  const std::string own = OwnLines(report, streams);
  const std::string_view t = own;
  if (const std::size_t at = t.find("Duration: "); at != std::string_view::npos) {
    const std::string_view r = t.substr(at + 10);
    const std::size_t comma = r.find(',');
    e.hasDuration = true;
    e.duration = comma == std::string_view::npos ? std::string() : Trim(r.substr(0, comma));
  }
  if (const std::size_t at = t.find("bitrate: "); at != std::string_view::npos) {
    const std::string_view r = t.substr(at + 9);
    const std::size_t unit = r.find("kb/s");
    e.hasBitrate = true;
    e.bitrate = unit == std::string_view::npos ? std::string() : Trim(r.substr(0, unit));
  }
  for (std::string_view s = t;;) {
    const std::size_t unit = s.find("kb/s");
    if (unit == std::string_view::npos) break;
    const std::string_view p = s.substr(0, unit);
    const std::size_t video = p.find(": Video:");
    const std::size_t audio = p.find(": Audio:");
    if (p.find("#0:") != std::string_view::npos && video != std::string_view::npos &&
        (audio == std::string_view::npos || video > audio)) {
      const std::size_t comma = p.rfind(',');
      e.hasVideoBitrate = true;
      e.videoBitrate = Trim(comma == std::string_view::npos ? p : p.substr(comma + 1));
    }
    s = unit + 5 <= s.size() ? s.substr(unit + 5) : std::string_view();
  }
  // The rendered stream: of the video streams with a size that are no
  // cover, the largest, the default one 5000000 pixels ahead; the lowest
  // index of equals.
  long long best = 0;
  for (const StreamLine& s : streams) {
    if (!s.video || s.cover) continue;
    std::string w;
    std::string h;
    NaiveFrameSize(s.shown, w, h);
    long long wv = 0;
    long long hv = 0;
    if (w.empty() || h.empty() || !WholeNumber(w, wv) || !WholeNumber(h, hv)) continue;
    const long long score = wv * hv + (s.preferred ? 5000000 : 0);
    if (score > best || (score == best && s.index < e.videoStream)) {
      best = score;
      e.videoStream = s.index;
      e.width = w;
      e.height = h;
    }
  }
  return e;
}

// The whole reading as the program does it: fields written only where their
// marks occur (the frame size always), then the success rule.
inline bool Read(std::string_view t, Tffinfo& info) {
  const Expected e = ReadNaively(t);
  if (e.hasDuration) info.Duration = e.duration;
  if (e.hasBitrate) info.Bitrate = e.bitrate;
  if (e.hasVideoBitrate) info.VideoBitrate = e.videoBitrate;
  info.Width = e.width;
  info.Height = e.height;
  info.VideoStream = e.videoStream;
  return !Trim(info.Duration).empty() && info.Duration != "0" && info.Duration != "N/A";
}

}  // namespace velmora::test::reference
