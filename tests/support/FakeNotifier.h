#pragma once

#include <QList>
#include <QString>

#include "ui/Notifier.h"

namespace velmora::test {

// Installs itself as the notification seam while it lives and records what
// would have been sent.
class FakeNotifier : public Notifier {
 public:
  struct Sent {
    QString summary;
    QString body;
  };
  FakeNotifier() { SetNotifier(this); }
  ~FakeNotifier() override { SetNotifier(nullptr); }
  FakeNotifier(const FakeNotifier&) = delete;
  FakeNotifier& operator=(const FakeNotifier&) = delete;

  void notify(const QString& summary, const QString& body) override { sent << Sent{summary, body}; }

  QList<Sent> sent;
};

}  // namespace velmora::test
