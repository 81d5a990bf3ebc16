/*
 * Returns the desktop's writable Movies location, converted to file-name bytes.
 */
#include "DesktopFolders.h"

#include <QStandardPaths>

#include "ui/FormSupport.h"

namespace velmora {

std::string DesktopVideosFolder() {
  return ToBytes(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

}  // namespace velmora
