/*
 * Tells a name damaged by the toolkit's decoding apart from a file whose name really holds U+FFFD.
 */
#include "DecodedName.h"

#include <sys/stat.h>

namespace velmora {

bool LostInDecoding(const std::string& path) {
  constexpr const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
  if (path.find(kReplacement) == std::string::npos) return false;
  struct stat st {};
  return stat(path.c_str(), &st) != 0;
}

}  // namespace velmora
