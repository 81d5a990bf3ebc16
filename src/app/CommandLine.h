#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// What the words after the program's name ask for.
enum class CommandAction {
  Run,      // start the window; load `file` when one was given
  Help,     // print the help text, exit 0
  Version,  // print the version, exit 0
  Usage,    // a word was not understood: the usage on standard error, exit 2
};

struct CommandLine {
  CommandAction action = CommandAction::Run;
  std::string file;                  // absolute path of the file to load; empty: none
  std::vector<std::string> ignored;  // further files, not loaded
  std::string error;                 // for Usage: what was wrong
  // How many of the words Qt may read: those before the "--" that ends the
  // options, so that a file named like one of Qt's options stays a file.
  std::size_t qtWords = 0;
};

// Reads the words after the program's name. Qt's own options (-platform X,
// -style=X, --reverse, ...) are passed over for Qt to take; "--" ends the
// options. A file is a path (a relative one is taken from `currentFolder`)
// or a "file:" address as file managers pass it (percent escapes decoded;
// only a local one counts). An empty word, or an address whose escapes hold
// a zero byte, names no file and is refused.
CommandLine ParseCommandLine(const std::vector<std::string>& words,
                             const std::string& currentFolder);

// The local path a "file:" address names; false when the word is no such
// address, it names another machine, or its escapes hold a zero byte (which
// no file name can).
bool LocalPathOfFileUri(const std::string& word, std::string& path);

// Prints what a command asks for and returns the exit status; -1 when the
// program is to start. A Run with ignored files says so on `err`.
int FinishCommand(const CommandLine& command, std::ostream& out, std::ostream& err);

std::string HelpText();
std::string UsageText();

}  // namespace velmora
