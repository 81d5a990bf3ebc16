/*
 * Records whether qtrn.trf stood in the output's folder at construction, so removeIfNew deletes it
 * only when it appeared later.
 */
#include "LeftoverFile.h"

#include <unistd.h>

#include "base/FileIdentity.h"
#include "base/TextUtil.h"

namespace velmora {

LeftoverFile::LeftoverFile(const std::string& outputPath)
    : m_path(PathFolder(outputPath) + "qtrn.trf"), m_existedBefore(IsExistingFile(m_path)) {}

void LeftoverFile::removeIfNew() const {
  if (!m_existedBefore && IsExistingFile(m_path)) unlink(m_path.c_str());
}

}  // namespace velmora
