/*
 * Remembers the folders of the paths chosen to open and to save, and offers them as starting
 * folders, falling back to the given folder or to the source's folder.
 */
#include "DialogFolders.h"

#include <utility>

#include "base/TextUtil.h"

namespace velmora {

namespace {

std::string Folder(const std::string& path) {
  std::string folder = PathFolder(path);
  // A trailing "/" is dropped unless the folder is the root "/" alone.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string DialogFolders::openFolder(const std::string& fallback) const {
  return m_opened.empty() ? fallback : m_opened;
}

std::string DialogFolders::saveFolder(const std::string& source) const {
  return m_saved.empty() ? Folder(source) : m_saved;
}

void DialogFolders::chosenToOpen(const std::string& path) {
  // An empty folder never replaces the one remembered.
  if (std::string folder = Folder(path); !folder.empty()) m_opened = std::move(folder);
}

void DialogFolders::chosenToSave(const std::string& path) {
  if (std::string folder = Folder(path); !folder.empty()) m_saved = std::move(folder);
}

}  // namespace velmora
