/*
 * Keeps the rename and link calls in one function-local static, set at first use to renameat2 and
 * linkat within a single folder; SetPlaceCalls replaces its members.
 */
#include "PlaceCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace velmora {

namespace {

PlaceCalls SystemCalls() {
  PlaceCalls calls;
  calls.rename = [](int dirFd, const char* from, const char* to, unsigned flags) {
    return renameat2(dirFd, from, dirFd, to, flags);
  };
  calls.link = [](int dirFd, const char* from, const char* to) {
    return linkat(dirFd, from, dirFd, to, 0);
  };
  return calls;
}

PlaceCalls& Calls() {
  static PlaceCalls calls = SystemCalls();
  return calls;
}

}  // namespace

const PlaceCalls& CurrentPlaceCalls() {
  return Calls();
}

void SetPlaceCalls(PlaceCalls calls) {
  const PlaceCalls system = SystemCalls();
  // An empty member puts the system call back, undoing an earlier test setting.
  Calls().rename = calls.rename ? std::move(calls.rename) : system.rename;
  Calls().link = calls.link ? std::move(calls.link) : system.link;
}

}  // namespace velmora
