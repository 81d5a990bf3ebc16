#pragma once

#include <sys/types.h>

#include <string_view>

namespace velmora {

// The umask a file made now gets, read from the "Umask:" line of
// /proc/self/status (`status` is that file's text); 022 when the line is
// missing or does not read. Reading it there leaves the mask alone: setting
// it to learn it would race with the other threads that create files.
mode_t UmaskFromStatus(std::string_view status);
mode_t CurrentUmask();

// The mode a new file gets under the current umask: 0666 without the mask.
mode_t NewFileMode();

}  // namespace velmora
