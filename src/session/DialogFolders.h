#pragma once

#include <string>

namespace velmora {

// Where the file dialogs start, remembered for this run only: the open
// dialog in the folder of the file last chosen to open, the save dialog in
// the folder last saved to; before that, the given fallbacks.
class DialogFolders {
 public:
  std::string openFolder(const std::string& fallback) const;
  std::string saveFolder(const std::string& source) const;
  void chosenToOpen(const std::string& path);
  void chosenToSave(const std::string& path);

 private:
  std::string m_opened;
  std::string m_saved;
};

}  // namespace velmora
