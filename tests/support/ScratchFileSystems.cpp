/*
 * Linux test helpers that give a test its own mounts and a folder that refuses new files.
 * EnterPrivateMounts moves the process into a private mount namespace once. ScratchMount then runs
 * the mount program, remembers the mounted folder only on success, and detaches it on unmount or
 * destruction. NoNewFiles tightens a folder's mode, falls back to the immutable attribute when the
 * mode does not stop the current user, and undoes both in its destructor. Failures come back as
 * text, and empty text means success.
 */
#include "ScratchFileSystems.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::test {

namespace {

QString Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  // A program still running after a minute is reported as not finished. Success needs a normal
  // exit with code 0; otherwise the merged output becomes the reason.
  if (!p.waitForFinished(60000)) return program + QStringLiteral(" did not finish");
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
  return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
}

QString ErrnoText(const char* what) {
  // Reads errno as it stands, so it must be called straight after the failing system call.
  return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

// Sets or clears the immutable attribute of a folder.
bool SetImmutable(const QByteArray& dir, bool on) {
  const int fd = open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Reading the flags first and writing them back keeps the folder's other attribute flags; only
  // the immutable bit changes.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

}  // namespace

QString EnterPrivateMounts() {
  // The lambda runs once per process, so later calls return the first result, a failure included.
  static const QString result = [] {
    if (unshare(CLONE_NEWNS) != 0) return ErrnoText("no mount namespace of its own");
    // Recursive private propagation keeps mounts made after this point from reaching the parent
    // namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return ErrnoText("mounts cannot be made private");
    return QString();
  }();
  return result;
}

QString ScratchMount::mount(const QStringList& args, const QString& dir) {
  // Any earlier mount of this object is detached first, so one object holds at most one mount.
  unmount();
  const QString failure = Run(QStringLiteral("mount"), args + QStringList{dir});
  // The folder is remembered only on success, so the destructor never unmounts something this
  // object did not mount.
  if (failure.isEmpty()) m_dir = QFile::encodeName(dir);
  return failure;
}

QString ScratchMount::tmpfs(const QString& dir, const QString& size) {
  return mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                QStringLiteral("size=") + size, QStringLiteral("scratch")},
               dir);
}

QString ScratchMount::newExt4(const QString& image, const QString& dir, int megabytes,
                              const QString& options) {
  const QString made =
      Run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image,
                                        QString::number(megabytes) + QStringLiteral("M")});
  if (!made.isEmpty()) return made;
  // The options follow the loop option in one list, so "ro" becomes loop,ro.
  return mount({QStringLiteral("-o"), QStringLiteral("loop,") + options, image}, dir);
}

QString ScratchMount::image(const QString& image, const QString& dir) {
  return mount({QStringLiteral("-o"), QStringLiteral("loop"), image}, dir);
}

void ScratchMount::unmount() {
  if (m_dir.isEmpty()) return;
  // A lazy detach succeeds even while files under the folder are still open; its result is not
  // checked.
  umount2(m_dir.constData(), MNT_DETACH);
  m_dir.clear();
}

bool TakesNewFiles(const QString& dir) {
  const QByteArray probe = QFile::encodeName(dir) + "/.probe-new-file";
  // O_EXCL makes the call either create a new file or fail, so an existing name does not count as
  // taking new files.
  const int fd = open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.constData());
  return true;
}

NoNewFiles::NoNewFiles(const QString& dir) : m_dir(QFile::encodeName(dir)) {
  if (chmod(m_dir.constData(), 0555) != 0) {
    m_failure = ErrnoText("chmod");
    return;
  }
  // When the mode alone already stops new files, the immutable attribute is left alone.
  if (!TakesNewFiles(dir)) return;
  // Permission bits do not stop root; the immutable attribute does.
  m_immutable = SetImmutable(m_dir, true);
  if (!m_immutable)
    m_failure =
        ErrnoText("the folder's mode does not stop this user, nor can it be made immutable");
  else if (TakesNewFiles(dir))
    m_failure = QStringLiteral("an immutable folder still takes new files here");
}

NoNewFiles::~NoNewFiles() {
  // The immutable attribute is cleared before chmod because an immutable folder also refuses mode
  // changes. The mode becomes 0755 whatever it was before.
  if (m_immutable) SetImmutable(m_dir, false);
  chmod(m_dir.constData(), 0755);
}

}  // namespace velmora::test
