#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// The folder a user-dirs file (`user-dirs.dirs`) gives for `key`, e.g.
// XDG_VIDEOS_DIR="$HOME/Videos": the value of the key's last line, "$HOME"
// replaced by `home`. Only a quoted "$HOME…" or absolute value counts; empty
// when there is none.
std::string UserDirsEntry(std::string_view text, std::string_view key, const std::string& home);

// The user-dirs file: $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config).
std::string UserDirsPath();

// Whether the user-dirs file may be read without a risk of blocking: it is
// absent or a regular file (a FIFO would hold whoever opens it until a
// writer comes).
bool UserDirsSafeToRead();

// Where a first open dialog starts: the user's Videos folder as the
// user-dirs file names it (read only when it is a regular file), else as the
// environment's XDG_VIDEOS_DIR names it, else ~/Videos; the home folder when
// none of these is an existing folder.
std::string VideosFolder();

// Where a first open dialog starts, given the desktop's own answer (Qt's
// standard locations): the desktop is asked only when the user-dirs file is
// safe to read (it would wait for ever on a FIFO there), and its answer is
// taken when it names an existing folder; otherwise VideosFolder().
std::string FirstOpenFolder(const std::function<std::string()>& desktopsVideos);

}  // namespace velmora
