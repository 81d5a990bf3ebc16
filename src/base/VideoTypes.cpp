/*
 * Builds the open dialog's filter and the load's extension test from the one shared VideoTypeList.
 */
#include "VideoTypes.h"

#include "TextUtil.h"

namespace velmora {

std::string OpenFilter() {
  return "Video Files|" + std::string(VideoTypeList) + "|";
}

bool PassesTypeTest(std::string_view path) {
  const std::string ext = UpperAscii(PathExtension(path));
  if (ext.empty()) return false;
  return Contains(VideoTypeList, ext);
}

}  // namespace velmora
