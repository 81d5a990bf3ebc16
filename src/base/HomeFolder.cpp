/*
 * Takes $HOME when it is absolute, else the effective user's entry in the password database.
 */
#include "HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velmora {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return home;
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A buffer too small for the entry makes getpwuid_r fail with ERANGE, so the result is empty.
  if (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr)
    return {};
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
  return found->pw_dir;
}

}  // namespace velmora
