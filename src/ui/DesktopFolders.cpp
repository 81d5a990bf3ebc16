#include "DesktopFolders.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "base/UserDirs.h"
#include "ui/FormSupport.h"

namespace velmora {

std::string DesktopVideosFolder() {
  if (UserDirsSafeToRead()) {
    const QString desktops = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!desktops.isEmpty() && QFileInfo(desktops).isDir()) return ToBytes(desktops);
  }
  return VideosFolder();
}

}  // namespace velmora
