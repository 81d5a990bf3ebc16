#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace velmora::test {

// A weston compositor of one test's own: headless, drawn by pixman into
// memory, its socket in a runtime folder of its own (mode 0700), its
// screenshot protocol open (--debug), no weston.ini read, no idle blanking.
// The destructor ends it.
class HeadlessWeston {
 public:
  HeadlessWeston() = default;
  ~HeadlessWeston();
  HeadlessWeston(const HeadlessWeston&) = delete;
  HeadlessWeston& operator=(const HeadlessWeston&) = delete;

  // What is missing for weston to run here ("" when nothing is): the
  // compositor and its screenshot client, both of Debian's weston package.
  static QString missing();

  // Starts weston and waits (generously) for its socket. False, with the
  // reason and weston's log in `why`, when it does not come up.
  bool start(QString& why);
  // What a Wayland client of this compositor needs in its environment.
  void addClientEnvironment(QProcessEnvironment& env) const;
  // The whole output as it is now (weston-screenshooter); a null image, with
  // the reason in `why`, when none could be taken.
  QImage screenshot(QString& why);
  QString log() const;

 private:
  QTemporaryDir m_dir;
  QProcess m_weston;
  int m_shots = 0;
};

}  // namespace velmora::test
