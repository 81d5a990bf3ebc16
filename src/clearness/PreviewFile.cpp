/*
 * Chooses and holds the preview bitmap's file. path() returns the file held while its path still
 * names it. Otherwise it lets that file go and claims a new one, first in the program folder when
 * that folder may hold it, then in the cache folder. prepare empties the file before a render, and
 * hasNewFrame checks afterwards that something was written.
 */
#include "PreviewFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "base/FileIdentity.h"
#include "base/ProgramDir.h"
#include "base/TextUtil.h"

namespace velmora {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a dangling link still counts as something present.
  return lstat(path.c_str(), &st) == 0;
}

bool ProgramDirHolds(const std::string& dir) {
  return !IsInstalledProgramDir(dir) && IsOwnFolder(dir) && access(dir.c_str(), W_OK) == 0;
}

}  // namespace

bool IsInstalledProgramDir(const std::string& programDir) {
  std::string dir = programDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Trailing slashes are stripped first, so "bin/" is tested the same as "bin"; a lone "/" is
  // kept.
  const std::string folder = PathFolder(dir);
  if (dir.substr(folder.size()) != "bin") return false;
  // A bare "bin" has no folder, so its prefix is the current directory.
  const std::string prefix = folder.empty() ? "./" : folder;
  return IsFolder(prefix + "share/velmora") && !Exists(prefix + "CMakeCache.txt");
}

PreviewFile::PreviewFile(std::string programDir, std::string cacheDir)
    : m_programDir(std::move(programDir)), m_cacheDir(std::move(cacheDir)), m_dirsGiven(true) {}

void PreviewFile::useFolders(std::string programDir, std::string cacheDir) {
  m_file.release();
  m_programDir = std::move(programDir);
  m_cacheDir = std::move(cacheDir);
  m_dirsGiven = true;
}

bool PreviewFile::claimIn(const std::string& dir) {
  return ClaimInFolder(m_file, dir, "preview", ".bmp");
}

const std::string& PreviewFile::path() {
  if (m_file.held() && m_file.stillNamed()) return m_file.path();
  m_file.release();
  const std::string programDir = m_dirsGiven ? m_programDir : ProgramDir();
  // An empty cache folder given falls back to the user's cache folder, and an empty program folder
  // skips the first choice.
  const std::string cacheDir = m_dirsGiven && !m_cacheDir.empty() ? m_cacheDir : UserCacheDir();
  if (!programDir.empty() && ProgramDirHolds(programDir) && claimIn(programDir))
    return m_file.path();
  if (MakeOwnFolder(cacheDir) && claimIn(cacheDir)) return m_file.path();
  throw std::runtime_error("No folder can hold the preview picture (tried " + programDir + " and " +
                           cacheDir + ")");
}

void PreviewFile::prepare() {
  const std::string& target = path();
  // path() runs first, so a file its path no longer names is claimed anew before it is emptied.
  if (!m_file.truncate()) throw std::runtime_error("Cannot prepare the preview picture " + target);
}

bool PreviewFile::hasNewFrame() const {
  return m_file.stillNamed() && m_file.size() > 0;
}

}  // namespace velmora
