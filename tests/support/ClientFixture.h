#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <vector>

#include <sys/types.h>

namespace velmora::test {

// A client base folder for one test: VELMORA_BASE_DIR points at it while the
// fixture lives, and vlmr/client.exe is the scripted fake client (or the real
// ffmpeg, or nothing). Every start of the fake is recorded.
class ClientFixture {
 public:
  ClientFixture();
  ~ClientFixture();
  ClientFixture(const ClientFixture&) = delete;
  ClientFixture& operator=(const ClientFixture&) = delete;

  // The fake's script (see tests/fake_client/fake_client.cpp).
  void setScript(const QByteArray& script);
  void useRealClient();
  void removeClient();
  // Puts `target` (a file or folder) at the client's path.
  void useClientPath(const QString& target, bool link = true);

  QString dir() const { return m_dir.path(); }
  QString clientPath() const;
  // The words of every start so far, in order.
  QList<QList<QByteArray>> runs() const;
  QList<QByteArray> lastRun() const;
  void clearRuns();
  // The script lines the fake did not know, and forgets them; the fixture
  // fails the test when any are left at its end.
  QByteArray takeScriptErrors();

 private:
  QTemporaryDir m_dir;
  QByteArray m_oldBase;
  bool m_hadBase = false;
};

// Descriptors this process has open.
int OpenDescriptorCount();
// Processes whose parent is this process (zombies included).
std::vector<pid_t> ChildProcesses();
// Processes whose parent is `parent` (zombies included).
std::vector<pid_t> ChildProcessesOf(pid_t parent);

// The state letter of /proc/PID/stat ('T' stopped, 'S' sleeping, 'Z' a
// zombie, ...); '?' when there is no such process.
char ProcessState(pid_t pid);

// Waits (generously) until the process is stopped, or no longer stopped: a
// signal is delivered soon, but not at once. False when it did not come.
bool WaitStopped(pid_t pid, bool stopped);

// A folder under the build tree where tests leave pictures to look at.
QString TestOutputDir();

// A fake-client script section that prints `text` in one go.
QByteArray PrintCommand(const QByteArray& text);

// What ffmpeg prints for `-i` on a typical H.264/AAC file, with these values.
QByteArray ProbeOutput(const QString& path, const QString& duration, int width, int height,
                       const QString& bitrate = "1205", const QString& videoBitrate = "1000");

}  // namespace velmora::test
