#pragma once

#include <string>
#include <vector>

namespace velmora {

// One word as a POSIX shell reads it back, byte for byte: bare when it holds
// only ASCII letters, digits and "_-./:,+@%", else in single quotes; a word
// with control bytes in bash's $'...' form with \xHH escapes, so that a
// pasted line stays one line. Unicode's direction controls and line
// separators are escaped the same way, byte by byte, so that the shown line
// reads in the order the shell reads it. An empty word is ''.
std::string ShellQuoted(const std::string& word);

// The program and its words as one line for a terminal.
std::string ShellCommandLine(const std::string& program, const std::vector<std::string>& words);

}  // namespace velmora
