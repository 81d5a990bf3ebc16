/*
 * Keeps the installed Dialogs in a function-local static; without one, dialogs() hands out the Qt
 * default.
 */
#include "Dialogs.h"

namespace velmora {

namespace {
Dialogs*& Installed() {
  static Dialogs* installed = nullptr;
  return installed;
}
}  // namespace

Dialogs& dialogs() {
  Dialogs* d = Installed();
  return d != nullptr ? *d : DefaultDialogs();
}

void SetDialogs(Dialogs* replacement) {
  Installed() = replacement;
}

}  // namespace velmora
