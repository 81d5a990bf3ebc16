#pragma once

#include <string>

namespace velmora {

// "qtrn.trf" in the output's folder, which some clients leave behind. It is
// removed after a run only when it was not there when the run started: a
// file that stood there before is not ours to delete.
class LeftoverFile {
 public:
  explicit LeftoverFile(const std::string& outputPath);

  const std::string& path() const { return m_path; }
  // Removes the file when it appeared during the run; errors are ignored.
  void removeIfNew() const;

 private:
  std::string m_path;
  bool m_existedBefore = false;
};

}  // namespace velmora
