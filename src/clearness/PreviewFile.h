#pragma once

#include <string>

#include "base/CacheFolder.h"
#include "base/ClaimedFile.h"

namespace velmora {

// The bitmap the client renders the preview frame into. It lives in the
// program's folder when that folder is the user's own and writable, else in
// the user's cache folder ($XDG_CACHE_HOME/velmora, default
// ~/.cache/velmora); an installed copy always uses the cache folder, so that
// root never writes into a system folder. The file is held under a lock for
// the program's life, so two running copies never share one: a second copy
// takes preview-2.bmp, and so on. The client opens it by its path, so the
// path is checked before each use and the file claimed anew when the path no
// longer names it (a link put in its place is never written through).
class PreviewFile {
 public:
  PreviewFile() = default;
  // Chooses among these folders, in this order (tests pass their own).
  explicit PreviewFile(std::string programDir, std::string cacheDir = {});
  PreviewFile(const PreviewFile&) = delete;
  PreviewFile& operator=(const PreviewFile&) = delete;

  // Lets go of the file held and chooses among these folders from now on.
  void useFolders(std::string programDir, std::string cacheDir);

  // The full path of a file held that the path still names; claims one when
  // there is none. Throws std::runtime_error when no folder can hold it.
  const std::string& path();

  // Empties the file before a render, so that a render that writes nothing
  // is told apart from one that wrote a frame. Call it before path() is
  // handed to the client: it may have to claim a file anew.
  void prepare();
  // The client wrote a frame into the file held, and the path still names it.
  bool hasNewFrame() const;

 private:
  bool claimIn(const std::string& dir);

  std::string m_programDir;
  std::string m_cacheDir;
  bool m_dirsGiven = false;
  ClaimedFile m_file;
};

// Whether the program runs from an installed prefix: its folder is a "bin"
// beside "share/velmora", and the folder above is not a build tree (which has
// the same layout, and a CMakeCache.txt).
bool IsInstalledProgramDir(const std::string& programDir);

}  // namespace velmora
