/*
 * Classifies the loaded source and the chosen output path before the file is saved.
 */
#include "OutputChoice.h"

#include "base/DecodedName.h"
#include "base/FileIdentity.h"

namespace velmora {

SourceVerdict JudgeSource(const std::string& source) {
  if (source.empty()) return SourceVerdict::NotLoaded;
  if (!IsExistingFile(source)) return SourceVerdict::Missing;
  return SourceVerdict::Ready;
}

TargetVerdict JudgeTarget(const std::string& chosen, const std::string& source) {
  // The checks run in this order, so a chosen path that is the source itself is reported as
  // SameAsSource, never as Replaces.
  if (LostInDecoding(chosen)) return TargetVerdict::NameLost;
  if (SameFile(chosen, source)) return TargetVerdict::SameAsSource;
  if (IsExistingFile(chosen)) return TargetVerdict::Replaces;
  return TargetVerdict::New;
}

}  // namespace velmora
