#pragma once

#include <string>

#include "base/HeldFile.h"

namespace velmora {

// A file of the program's own that other programs (the client) open by its
// path: opened without following a link, locked so that a second running
// copy of the program takes another, and held open for as long as it is
// used. The path is trusted only while it still names the file held.
class ClaimedFile {
 public:
  enum class Claim {
    Taken,    // the file is held
    Busy,     // another running copy holds it
    Refused,  // something else stands there: a link, a folder, a file shared by another name
    Failed,   // the folder takes no file
  };

  ClaimedFile() = default;
  ~ClaimedFile();
  ClaimedFile(const ClaimedFile&) = delete;
  ClaimedFile& operator=(const ClaimedFile&) = delete;

  // Opens or creates the file at `path` and locks it; only a regular file of
  // this user's with no other name is taken.
  Claim claim(const std::string& path);
  void release();

  bool held() const { return m_file.held(); }
  const std::string& path() const { return m_file.name(); }

  // The path still names the file held: the same device and inode, a
  // regular file, not a link, and no second name.
  bool stillNamed() const;
  // Empties the file through the descriptor held.
  bool truncate();
  // Its size through the descriptor held; -1 when none is held.
  long long size() const { return m_file.size(); }

 private:
  HeldFile m_file;
};

// Claims `stem` + `extension` in `dir`, or for a second running copy
// `stem`-2 + `extension`, and so on: the first one that no other copy
// holds. `dir` may end in "/" or be empty (the current folder), as
// PathFolder gives it. False when none can be taken.
bool ClaimInFolder(ClaimedFile& file, const std::string& dir, const std::string& stem,
                   const std::string& extension);

}  // namespace velmora
