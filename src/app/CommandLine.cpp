/*
 * Turns the program's words into a command: print help, print the version, refuse with usage, or
 * run with one file to load. ParseCommandLine reads the words once. It returns at once on help or
 * version, skips Qt's own options, refuses any other dash word and gathers the rest as files;
 * after "--" every word is a file. Each file word that is a "file:" address becomes a local path,
 * a relative path is joined to the current folder, and the first file is kept while later ones are
 * ignored. FinishCommand then prints what the command asks for and gives the exit code, or -1 when
 * the program should go on to run.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Version.h"

namespace velmora {

namespace {

// Qt's own options that take the next word as their value, and those that
// take none; Qt accepts them with one dash or two.
constexpr std::array<std::string_view, 14> kQtWithValue = {"platform",
                                                           "platformpluginpath",
                                                           "platformtheme",
                                                           "plugin",
                                                           "qwindowgeometry",
                                                           "qwindowicon",
                                                           "qwindowtitle",
                                                           "display",
                                                           "geometry",
                                                           "title",
                                                           "name",
                                                           "style",
                                                           "stylesheet",
                                                           "session"};
constexpr std::array<std::string_view, 7> kQtAlone = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability", "qmljsdebugger"};

bool Contains(const auto& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The option's name without its dashes and without "=value".
std::string_view OptionName(std::string_view word) {
  // "--x" loses two dashes and any other dash word one, so "-platform=xcb" and "--platform=xcb"
  // both give "platform".
  word.remove_prefix(word.substr(0, 2) == "--" ? 2 : 1);
  return word.substr(0, word.find('='));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" is decoded only with two hex digits after it; "%4" at the end or "%zz" stay as
    // written. For example, "a%2Fb" gives "a/b".
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
      continue;
    }
    bytes += text[i];
  }
  return bytes;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    // Only the text is lowered, so the prefix must be given in lower case; "FILE:" and "File:"
    // both match "file:".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

CommandLine Refused(std::string error) {
  CommandLine command;
  command.action = CommandAction::Usage;
  command.error = std::move(error);
  return command;
}

// What a word names as a "file:" address.
enum class FileUri { NotOne, NotLocal, ZeroByte, Local };

FileUri ReadFileUri(const std::string& word, std::string& path) {
  if (!StartsWithNoCase(word, "file:")) return FileUri::NotOne;
  std::string_view rest = std::string_view(word).substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return FileUri::NotLocal;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
      return FileUri::NotLocal;
    rest.remove_prefix(slash);
  }
  // Without "//" the path must still start at "/": "file:/tmp/a" is read, "file:tmp" is refused.
  if (rest.empty() || rest.front() != '/') return FileUri::NotLocal;
  // A query or fragment is no part of a local file's name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Decoding comes after the cut at "?" or "#", so "%3F" stays in the name as a "?".
  std::string decoded = PercentDecoded(rest);
  // "%00": the name would end there, and another file be loaded.
  if (decoded.find('\0') != std::string::npos) return FileUri::ZeroByte;
  path = std::move(decoded);
  return FileUri::Local;
}

}  // namespace

bool LocalPathOfFileUri(const std::string& word, std::string& path) {
  return ReadFileUri(word, path) == FileUri::Local;
}

CommandLine ParseCommandLine(const std::vector<std::string>& words,
                             const std::string& currentFolder) {
  CommandLine command;
  command.qtWords = words.size();
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-", a word that does not start with "-", and every word after "--" count as files.
    if (optionsEnded || word.size() < 2 || word.front() != '-') {
      files.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      // Only the words before "--" are counted as Qt's; without "--" the count is all the words.
      command.qtWords = i;
      continue;
    }
    if (word == "--help" || word == "-h") {
      command.action = CommandAction::Help;
      return command;
    }
    if (word == "--version") {
      command.action = CommandAction::Version;
      return command;
    }
    const std::string_view name = OptionName(word);
    if (Contains(kQtWithValue, name)) {
      // Without "=" the next word is this option's value and is skipped. As the last word, it
      // moves i past the end and the loop stops.
      if (word.find('=') == std::string::npos) ++i;  // its value
      continue;
    }
    if (Contains(kQtAlone, name)) continue;
    // A refusal ends parsing at once, so no file is taken from that command line.
    return Refused("unknown option '" + word + "'");
  }

  for (const std::string& word : files) {
    // An empty word is refused here because the path's first character is read below.
    if (word.empty()) return Refused("an empty word names no file");
    std::string path = word;
    switch (ReadFileUri(word, path)) {
      case FileUri::NotOne:
      case FileUri::Local:
        break;
      case FileUri::NotLocal:
        return Refused("not a local file: '" + word + "'");
      case FileUri::ZeroByte:
        return Refused("a file name holds no zero byte: '" + word + "'");
    }
    // A relative path is joined to the current folder with exactly one "/" between them; with no
    // current folder it stays relative.
    if (path.front() != '/' && !currentFolder.empty())
      path = currentFolder + (currentFolder.back() == '/' ? "" : "/") + path;
    if (command.file.empty())
      command.file = path;
    else
      command.ignored.push_back(path);
  }
  return command;
}

std::string UsageText() {
  return "Usage: velmora [--help] [--version] [Qt options] [FILE]\n";
}

std::string HelpText() {
  return UsageText() +
         "Make the picture of a video clearer.\n"
         "\n"
         "  FILE        the video to load once the window is shown (a path or a\n"
         "              file:// address); further files are not loaded\n"
         "  -h, --help  print this help and exit\n"
         "  --version   print the version and exit\n"
         "\n"
         "Qt's own options (-platform, -style, -reverse, ...) work as in every Qt program.\n"
         "See velmora(1); in the program, F1 opens the help page.\n";
}

// Help and version exit with 0 and a refusal exits with 2. For a run, each ignored file is
// reported on err and -1 is returned.
int FinishCommand(const CommandLine& command, std::ostream& out, std::ostream& err) {
  switch (command.action) {
    case CommandAction::Help:
      out << HelpText();
      return 0;
    case CommandAction::Version:
      out << "Velmora " << kVersion << '\n';
      return 0;
    case CommandAction::Usage:
      err << "velmora: " << command.error << '\n' << UsageText();
      return 2;
    case CommandAction::Run:
      break;
  }
  for (const std::string& file : command.ignored)
    err << "velmora: only one file is loaded, " << command.file << "; not loaded: " << file << '\n';
  return -1;
}

}  // namespace velmora
