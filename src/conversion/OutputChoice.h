#pragma once

#include <string>

namespace velmora {

// Whether Clear may offer a save dialog for the loaded file.
enum class SourceVerdict {
  NotLoaded,  // "Please load file at first!"
  Missing,    // gone since it was loaded
  Ready,
};
SourceVerdict JudgeSource(const std::string& source);

// What the chosen output means, in the order Clear checks it.
enum class TargetVerdict {
  NameLost,      // not UTF-8: the dialog could not carry it
  SameAsSource,  // the source itself, under any spelling
  Replaces,      // an existing file: ask first
  New,
};
TargetVerdict JudgeTarget(const std::string& chosen, const std::string& source);

}  // namespace velmora
