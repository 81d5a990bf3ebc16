#pragma once

#include <sys/stat.h>

#include <string>

#include "base/HeldFile.h"

namespace velmora {

// The file a conversion's output is written to before it takes its place:
// "NAME.part-XXXXXX.EXT" for "NAME.EXT" (six letters or digits), a visible
// name that says what it is and keeps the extension, so that the client picks
// the same format. Created empty (0600) and held open, together with its
// folder, so that it is put in place through descriptors: the path is
// trusted only while it still names the file held. Closing does not remove
// it; that is the owner's decision.
class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates the part file for a file named `name` in `folder` ("" or a path
  // ending in "/"). A name too long for the folder is shortened, at a letter's
  // boundary, before ".part-". False with errno set when the folder takes no
  // new file.
  bool create(const std::string& folder, const std::string& name);

  bool held() const { return m_file.held(); }
  const std::string& path() const { return m_path; }
  int fd() const { return m_file.fd(); }

  // The path still names the file held, and it is a regular file.
  bool stillNamed() const { return m_file.stillNamed(); }
  // Its size through the descriptor; -1 when there is none.
  long long size() const { return m_file.size(); }

  // Gives it `mode` (and, where allowed, the owner and group of the file it
  // replaces when `owner` is given), then flushes it to the disk.
  bool syncWithMode(mode_t mode, const struct stat* owner);
  // Renames it to `name` in its folder and flushes the folder. With
  // `replace` false nothing that stands at `name` is replaced (EEXIST); on a
  // file system with neither a no-replace rename nor hard links it looks
  // first, then renames.
  bool moveTo(const std::string& name, bool replace);
  // Removes it (when its path still names it) and lets go of it.
  void remove();

 private:
  bool moveWithoutReplacing(const std::string& name);

  HeldFile m_file;  // named within its folder
  std::string m_path;
};

}  // namespace velmora
