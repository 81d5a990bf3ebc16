#pragma once

#include <QtTest>

#include <string>

#include "conversion/ConversionTarget.h"

namespace velmora::test {

// How a run ends for its ConversionTarget: the dialog commits on success and
// abandons on failure or cancel; an object that just goes out of scope must
// behave as abandoned.
enum Outcome { Commit, Abandon, Destroy };

inline void Finish(ConversionTarget& target, int outcome) {
  if (outcome == Commit) {
    std::string error;
    QVERIFY2(target.commit(error), error.c_str());
  } else if (outcome == Abandon) {
    target.abandon();
  }
}

}  // namespace velmora::test
