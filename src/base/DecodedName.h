#pragma once

#include <string>

namespace velmora {

// Whether a file name came through the toolkit's decoding damaged: names
// whose bytes are not UTF-8 reach the program with those bytes replaced by
// U+FFFD, and the path then names another file or none. A name that holds
// U+FFFD and names an existing file is taken as it is.
bool LostInDecoding(const std::string& path);

}  // namespace velmora
