#pragma once

#include <string>

namespace velmora {

// What a path names, a link counting as what it names.
enum class FileKind {
  Regular,
  Missing,  // nothing (or a dangling link)
  Folder,
  Fifo,
  CharacterDevice,
  BlockDevice,
  Socket,
  Unknown,  // it could not be looked at (no permission to search a folder on the way)
};

FileKind KindOf(const std::string& path);

}  // namespace velmora
