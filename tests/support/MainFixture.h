#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "support/ClientFixture.h"
#include "support/FakeDialogs.h"
#include "support/FakeNotifier.h"
#include "ui/p_about.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"

namespace velmora::test {

// A named control of a window (its object name); the test stops when the
// window has none of that name and type.
template <class T>
T* Control(const QObject& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no control named %s", name);
  return found;
}

// The program's windows as start-up makes them, with the fake dialog seam and
// a client base folder of the test's own.
class MainFixture {
 public:
  MainFixture();
  ~MainFixture();

  Tmain& main() { return *m_main; }
  // A control of the main window, found by its object name.
  template <class T>
  T* control(const char* name) const {
    return Control<T>(*m_main, name);
  }
  Tprogress& progress() { return *m_progress; }
  Tabout& about() { return *m_about; }
  ClientFixture client;
  FakeDialogs dialogs;
  FakeNotifier notices;
  QTemporaryDir files;   // a folder for the test's videos and outputs
  QTemporaryDir frames;  // rendered-frame stand-ins, kept apart from `files`

  // A file in `files` with the given bytes; returns its path.
  QString makeFile(const QString& name, const QByteArray& bytes = "not really a video");
  // A bitmap the fake client can copy as a rendered frame.
  QString frameBitmap(int width = 644, int height = 362, QColor color = Qt::darkCyan);

  // Loads `path` with a fake client whose probe prints a header with this
  // duration and frame size and whose later runs render `frameBitmap()`.
  void loadWithFake(const QString& path, const QString& duration = "00:01:23.45", int width = 1280,
                    int height = 720);

  // Waits until the one-shot timers that follow a conversion (its start, the
  // completion message, the left-over removal) have fired or were never
  // started: after that, nothing of the run is still to come.
  void waitForTheRunsEnd();

  // The words of the client's last run, and the value after `option` there.
  QList<QByteArray> lastWords() const { return client.lastRun(); }
  QByteArray wordAfter(const QByteArray& option) const;

 private:
  std::unique_ptr<Tmain> m_main;
  Tprogress* m_progress = nullptr;
  Tabout* m_about = nullptr;
};

}  // namespace velmora::test
