/*
 * Gives each test a temporary base directory holding a client executable, plus a records
 * directory, and points the program's environment variables at them for the fixture's lifetime.
 * runs() and lastRun() read back numbered argument files from records, and takeScriptErrors() the
 * script error file; the destructor restores the environment and fails the test on leftover script
 * errors. Free helpers inspect /proc for open descriptors, child processes and stop state, and
 * build command and probe texts for test scripts.
 */
#include "ClientFixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include "MediaClips.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmora::test {

ClientFixture::ClientFixture() {
  // Remembers whether the base variable was set at all, since an unset variable and an empty one
  // are restored differently.
  m_hadBase = qEnvironmentVariableIsSet("VELMORA_BASE_DIR");
  m_oldBase = qgetenv("VELMORA_BASE_DIR");
  QDir(m_dir.path()).mkpath(QStringLiteral("base/vlmr"));
  QDir(m_dir.path()).mkpath(QStringLiteral("records"));
  qputenv("VELMORA_BASE_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/base")));
  qputenv("VELMORA_FAKE_RECORD", QFile::encodeName(m_dir.path() + QStringLiteral("/records")));
  // Clears a script left from earlier, so a client started now runs with none until setScript().
  qunsetenv("VELMORA_FAKE_SCRIPT");
  useClientPath(QStringLiteral(VELMORA_FAKE_CLIENT));
}

ClientFixture::~ClientFixture() {
  if (m_hadBase)
    qputenv("VELMORA_BASE_DIR", m_oldBase);
  else
    qunsetenv("VELMORA_BASE_DIR");
  qunsetenv("VELMORA_FAKE_RECORD");
  qunsetenv("VELMORA_FAKE_SCRIPT");
  const QByteArray errors = takeScriptErrors();
  // Script errors found only after the test body still fail the test, reported at this file.
  if (!errors.isEmpty()) QTest::qFail(errors.constData(), __FILE__, __LINE__);
}

QString ClientFixture::clientPath() const {
  return m_dir.path() + QStringLiteral("/base/vlmr/client.exe");
}

void ClientFixture::setScript(const QByteArray& script) {
  const QString path = m_dir.path() + QStringLiteral("/script.txt");
  QFile file(path);
  // Truncates so a shorter script fully replaces a longer one; on failure QVERIFY returns from
  // here and the script variable stays unset.
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(script);
  file.close();
  qputenv("VELMORA_FAKE_SCRIPT", QFile::encodeName(path));
}

void ClientFixture::useRealClient() {
  useClientPath(RealClientPath());
}

void ClientFixture::removeClient() {
  const QString path = clientPath();
  // Removes a file or link, or a directory of that name, so the following link or copy finds the
  // path free.
  QFile::remove(path);
  QDir(path).removeRecursively();
}

// QFile::copy and QFile::link both fail on an existing path, hence the removal first.
void ClientFixture::useClientPath(const QString& target, bool link) {
  removeClient();
  if (link) {
    QVERIFY(QFile::link(target, clientPath()));
  } else {
    QVERIFY(QFile::copy(target, clientPath()));
  }
}

QList<QList<QByteArray>> ClientFixture::runs() const {
  QList<QList<QByteArray>> all;
  // Reads run-1, run-2 and so on up to the first missing number, so a gap ends the list; each word
  // ends at a NUL and bytes after the last NUL are dropped, e.g. a\0bc\0d gives [a, bc].
  for (int k = 1;; ++k) {
    QFile file(m_dir.path() + QStringLiteral("/records/run-%1.args").arg(k));
    if (!file.open(QIODevice::ReadOnly)) break;
    const QByteArray data = file.readAll();
    QList<QByteArray> words;
    qsizetype from = 0;
    while (from < data.size()) {
      const qsizetype zero = data.indexOf('\0', from);
      if (zero < 0) break;
      words << data.mid(from, zero - from);
      from = zero + 1;
    }
    all << words;
  }
  return all;
}

QList<QByteArray> ClientFixture::lastRun() const {
  const QList<QList<QByteArray>> all = runs();
  return all.isEmpty() ? QList<QByteArray>() : all.last();
}

// Removes only run files, leaving the errors file for takeScriptErrors(); with run-1 gone, runs()
// reports none.
void ClientFixture::clearRuns() {
  QDir records(m_dir.path() + QStringLiteral("/records"));
  for (const QString& name : records.entryList({QStringLiteral("run-*.args")}, QDir::Files))
    records.remove(name);
}

// Reads and deletes the errors file so each error is reported once; a missing file gives an empty
// array.
QByteArray ClientFixture::takeScriptErrors() {
  QFile file(m_dir.path() + QStringLiteral("/records/script-errors.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray errors = file.readAll();
  file.remove();
  return errors;
}

// Counts /proc/self/fd entries other than . and .., less one for the descriptor opened to list
// them; -1 when the directory cannot be opened.
int OpenDescriptorCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

std::vector<pid_t> ChildProcesses() {
  return ChildProcessesOf(getpid());
}

std::vector<pid_t> ChildProcessesOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    // Non-numeric entries give 0 from atoi and are skipped; a process that exits mid-scan yields
    // no line and is skipped too.
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // Parsing resumes after the last ')', e.g. 12 (a) b) S 7 gives state S and parent 7.
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

char ProcessState(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return '?';
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  // The state letter sits two bytes past the last ')', after one space; '?' when the file is
  // missing or too short.
  return close >= 0 && close + 2 < text.size() ? text[close + 2] : '?';
}

// Polls every millisecond for up to 30 seconds; T and t both count as stopped, and a vanished
// process reads '?' and so counts as not stopped.
bool WaitStopped(pid_t pid, bool stopped) {
  QDeadlineTimer patience(30000);
  for (;;) {
    const char state = ProcessState(pid);
    if ((state == 'T' || state == 't') == stopped) return true;
    if (patience.hasExpired()) return false;
    QThread::msleep(1);
  }
}

QString TestOutputDir() {
  return QStringLiteral(VELMORA_TEST_OUTPUT_DIR);
}

QByteArray PrintCommand(const QByteArray& text) {
  QByteArray escaped = text;
  // Backslashes are doubled before line breaks are escaped, so the backslash added for a line
  // break is not doubled again.
  escaped.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
  return "print " + escaped + "\n";
}

QByteArray ProbeOutput(const QString& path, const QString& duration, int width, int height,
                       const QString& bitrate, const QString& videoBitrate) {
  // One arg() call fills %1 to %3 with path, duration and total bitrate; each following arg()
  // takes the lowest remaining marker, so width, height and video bitrate land in %4, %5 and %6.
  return QStringLiteral(
             "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
             "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '%1':\n"
             "  Metadata:\n"
             "    major_brand     : isom\n"
             "  Duration: %2, start: 0.000000, bitrate: %3 kb/s\n"
             "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), "
             "yuv420p(progressive), "
             "%4x%5 [SAR 1:1 DAR 16:9], %6 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
             "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, "
             "69 kb/s (default)\n"
             "At least one output file must be specified\n")
      .arg(path, duration, bitrate)
      .arg(width)
      .arg(height)
      .arg(videoBitrate)
      .toUtf8();
}

}  // namespace velmora::test
