#pragma once

#include <QString>

namespace velmora {

// Desktop notifications go through here, so that tests see what would be
// sent without a session bus.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a notification if the desktop offers the service; never fails.
  virtual void notify(const QString& summary, const QString& body) = 0;
};

// The seam in use; the session bus's notification service unless a test
// installed another.
Notifier& notifier();
void SetNotifier(Notifier* replacement);  // nullptr restores the D-Bus one

}  // namespace velmora
