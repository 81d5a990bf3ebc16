#pragma once

#include <string>

namespace velmora {

// The user's cache folder for Velmora: $XDG_CACHE_HOME/velmora when that is
// an absolute path, else <home>/.cache/velmora, the home taken from $HOME or,
// when that is unset or empty, from the user database; never a shared folder
// such as /tmp. Empty when no home is known.
std::string UserCacheDir();

// Whether `dir` is a folder that only this user can change: owned by the
// effective user and writable by neither group nor others. A link counts as
// the folder it names.
bool IsOwnFolder(const std::string& dir);

// Makes `dir` with any missing parents (0700) and tells whether it is then
// a folder of this user's own, as IsOwnFolder says.
bool MakeOwnFolder(const std::string& dir);

}  // namespace velmora
