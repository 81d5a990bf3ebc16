// Where a conversion's output lands in the file system's harder cases: the
// visible part file, links, a file that appears during the run, a folder that
// takes no new file, a full disk, and a power cut right after the output was
// put in place. Mounts (tmpfs, ext4 images) are made in a mount namespace of
// the test's own; where this user may not mount, those cases are skipped.

#include <QtTest>

#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "conversion/ConversionTarget.h"
#include "base/PlaceCalls.h"
#include "support/FileChecks.h"
#include "support/ScratchFileSystems.h"
#include "support/TargetOutcome.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Copies the bytes of a std::string into a QByteArray unchanged, so paths and messages from
// ConversionTarget can be compared with Qt byte arrays.
QByteArray B(const std::string& s) {
  return QByteArray::fromStdString(s);
}
// Encodes a Qt path with the local file-name encoding, giving the exact bytes that POSIX calls and
// ConversionTarget receive.
std::string S(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// Fills `size` bytes with `fill`, then puts a digit at every 997th byte: index 0 gets '0', 997
// gets '7', 1994 gets '4'. A size of 0 gives an empty array.
QByteArray Bytes(char fill, int size) {
  QByteArray bytes(size, fill);
  for (int i = 0; i < size; i += 997) bytes[i] = char('0' + i % 10);  // not one long run
  return bytes;
}

// Exactly 48 bytes. Every case that expects the old file untouched compares against these bytes.
const QByteArray kOld = "OLD video of forty-eight bytes, all to be kept..";
// Anchored at both ends, so it matches only "out.part-" followed by exactly six letters or digits
// and then ".mp4".
const QRegularExpression kPartName(QStringLiteral("^out\\.part-[A-Za-z0-9]{6}\\.mp4$"));

// Every part file below `dir`, as paths relative to it.
QStringList PartFilesBelow(const QString& dir) {
  QStringList found;
  // Hidden and System make dot-files and special entries count too, and Subdirectories reaches
  // part files left in nested folders such as a/, b/ or c/.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Any path containing ".part-" counts, folder names included, and the result is relative to
    // `dir`.
    if (path.contains(QStringLiteral(".part-"))) found << QDir(dir).relativeFilePath(path);
  }
  return found;
}

// Place calls that fail as FUSE and network mounts answer, for a scope.
struct FailingPlaceCalls {
  // Installs replacement calls through SetPlaceCalls for as long as the object lives. A zero error
  // means that call is not failed.
  FailingPlaceCalls(int noReplaceError, int linkError, int renameError = 0) {
    PlaceCalls calls;
    // A rename with any flag set stands for the no-replace form and fails with `noReplaceError`. A
    // flagless one fails with `renameError`, or else does a real renameat2 within the same folder.
    calls.rename = [=](int dirFd, const char* from, const char* to, unsigned flags) {
      const int fail = flags != 0 ? noReplaceError : renameError;
      if (fail != 0) {
        errno = fail;
        return -1;
      }
      return renameat2(dirFd, from, dirFd, to, flags);
    };
    // The link call is replaced only when it must fail. With a zero `linkError` the PlaceCalls
    // member is left as default-constructed.
    if (linkError != 0)
      calls.link = [=](int, const char*, const char*) {
        errno = linkError;
        return -1;
      };
    SetPlaceCalls(std::move(calls));
  }
  // Hands SetPlaceCalls an empty PlaceCalls at scope end, so later cases do not inherit the
  // failures.
  ~FailingPlaceCalls() { SetPlaceCalls({}); }
};

// A cache folder of the test's own, as the user's would be (0700).
struct TestCache {
  QTemporaryDir root;
  // The velmora folder is not made here. Cases that need it with a given mode create it
  // themselves, and the others leave its creation to the code under test.
  QString path() const { return root.path() + QStringLiteral("/velmora"); }
  QStringList entries() const { return Entries(path()); }
};

}  // namespace

class tst_ConversionTarget : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  void partFileHasAVisibleName_data();
  void partFileHasAVisibleName();

  void throughLinks_data();
  void throughLinks();
  void fileThatAppearedIsNeverOverwritten_data();
  void fileThatAppearedIsNeverOverwritten();
  void withoutNoReplaceRenameOrLinks_data();
  void withoutNoReplaceRenameOrLinks();
  void replacedFileKeepsItsOwner();

  void folderThatTakesNoNewFile_data();
  void folderThatTakesNoNewFile();
  void copyOverNeedsRoom_data();
  void copyOverNeedsRoom();
  void copyThatFailsHalfWayKeepsTheOutput();

  void outputSurvivesAPowerCut_data();
  void outputSurvivesAPowerCut();

 private:
  // Set once in initTestCase. Every case that mounts checks it first and skips with this text.
  QString m_noMounts;  // why this test may not mount; empty when it may
};

void tst_ConversionTarget::initTestCase() {
  // Runs before any case. An empty answer means tmpfs and ext4 mounts can be made in this
  // process's own namespace.
  m_noMounts = EnterPrivateMounts();
}

// --- The part file -------------------------------------------------------------

void tst_ConversionTarget::partFileHasAVisibleName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("existing");
  QTest::addColumn<QString>("pattern");

  // Six letters or digits after ".part-", placed before the extension.
  const QString letters = QStringLiteral("\\.part-[A-Za-z0-9]{6}");
  QTest::newRow("new file") << "out.mp4" << false << "^out" + letters + "\\.mp4$";
  QTest::newRow("replaced file") << "out.mp4" << true << "^out" + letters + "\\.mp4$";
  QTest::newRow("only the last dot starts the extension")
      << "clip.tar.mkv" << false << "^clip\\.tar" + letters + "\\.mkv$";
  QTest::newRow("no extension") << "clip" << false << "^clip" + letters + "$";
  // 247 'n' plus ".mp4" is 251 bytes, and the 12-byte ".part-XXXXXX" would make 263, so the base
  // is cut to 239 bytes: 239 + 12 + 4 = 255. In the next row, 125 two-byte é plus ".mp4" is 254
  // bytes, and a 239-byte base would split a letter, so 119 letters (238 bytes) are kept.
  QTest::newRow("a name of 251 bytes is shortened to fit 255")
      << QString(247, QLatin1Char('n')) + ".mp4" << true << "^n{239}" + letters + "\\.mp4$";
  // 239 bytes would end inside a two-byte letter.
  QTest::newRow("shortened at a letter's boundary")
      << QString(125, QChar(0xe9)) + ".mp4" << false
      << QString::fromUtf8("^\u00e9{119}") + letters + "\\.mp4$";
}

void tst_ConversionTarget::partFileHasAVisibleName() {
  QFETCH(QString, name);
  QFETCH(bool, existing);
  QFETCH(QString, pattern);
  QTemporaryDir dir;
  const std::string target = S(dir.filePath(name));
  // Written before the target is made, so the ConversionTarget sees a file to replace.
  if (existing) WriteBytes(target, kOld);
  {
    ConversionTarget t(target);
    // After a kill -9 this is all that stays: the file and a visible part.
    QStringList entries = Entries(dir.path());
    // Drops the replaced file from the listing, so for both new and replaced targets the part file
    // must be the single remaining entry.
    if (existing) QVERIFY(entries.removeOne(name));
    QCOMPARE(entries.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(entries.first()).hasMatch(),
             qPrintable(entries.first()));
    // The client is told to write to exactly that visible part file.
    QCOMPARE(B(t.writePath()), QFile::encodeName(dir.filePath(entries.first())));
    WriteBytes(t.writePath(), "NEW");
    Finish(t, Commit);
  }
  // After commit and the end of scope the folder holds only the target, so the part file was
  // renamed into place or removed.
  QCOMPARE(Entries(dir.path()), QStringList{name});
  QCOMPARE(ReadBytes(target), QByteArray("NEW"));
}

// --- Links -----------------------------------------------------------------------

void tst_ConversionTarget::throughLinks_data() {
  // The target is always a/out.mp4; "@" stands for the test's folder.
  QTest::addColumn<QStringList>("links");  // link, its target, link, its target, ...
  QTest::addColumn<QString>("real");       // the file the chain ends at
  QTest::addColumn<bool>("realExists");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<QByteArray>("expected");  // at `real` afterwards; empty: nothing there

  // The link a/out.mp4 points to "real.mp4", relative to a/, so the chain ends at a/real.mp4.
  const QStringList beside{"a/out.mp4", "real.mp4"};
  QTest::newRow("success replaces the file the link names")
      << beside << "a/real.mp4" << true << int(Commit) << QByteArray("NEW") << QByteArray("NEW");
  QTest::newRow("cancel leaves the file the link names byte for byte")
      << beside << "a/real.mp4" << true << int(Abandon) << QByteArray("PART") << kOld;
  QTest::newRow("going out of scope leaves it too")
      << beside << "a/real.mp4" << true << int(Destroy) << QByteArray("PART") << kOld;
  // a/out.mp4 leads to ../b/hop.mp4, which is b/hop.mp4. That file leads to ../c/real.mp4, which
  // is c/real.mp4.
  QTest::newRow("a chain across folders, each target relative to its link")
      << QStringList{"a/out.mp4", "../b/hop.mp4", "b/hop.mp4", "../c/real.mp4"} << "c/real.mp4"
      << true << int(Commit) << QByteArray("NEW") << QByteArray("NEW");
  // The "@" is replaced with the test folder's absolute path before the link is made.
  QTest::newRow("an absolute link")
      << QStringList{"a/out.mp4", "@/c/real.mp4"} << "c/real.mp4" << true << int(Commit)
      << QByteArray("NEW") << QByteArray("NEW");
  // b/new.mp4 does not exist, so the link dangles and there is nothing to replace.
  const QStringList dangling{"a/out.mp4", "../b/new.mp4"};
  QTest::newRow("a dangling link: success makes the file it names")
      << dangling << "b/new.mp4" << false << int(Commit) << QByteArray("NEW") << QByteArray("NEW");
  QTest::newRow("a dangling link: cancel leaves the partial output where it points")
      << dangling << "b/new.mp4" << false << int(Abandon) << QByteArray("PART")
      << QByteArray("PART");
  // Nothing written and an empty expectation: after cancelling, no file may exist at the chain's
  // end.
  QTest::newRow("a dangling link: cancel before any output leaves nothing")
      << dangling << "b/new.mp4" << false << int(Abandon) << QByteArray() << QByteArray();
}

void tst_ConversionTarget::throughLinks() {
  QFETCH(QStringList, links);
  QFETCH(QString, real);
  QFETCH(bool, realExists);
  QFETCH(int, outcome);
  QFETCH(QByteArray, written);
  QFETCH(QByteArray, expected);

  QTemporaryDir root;
  // All three folders exist for every row, so each chain's link targets can be resolved.
  for (const char* sub : {"a", "b", "c"}) QVERIFY(QDir(root.path()).mkdir(sub));
  const std::string realPath = S(root.filePath(real));
  if (realExists) {
    WriteBytes(realPath, kOld);
    // A mode other than the usual default, so the check after the run shows the mode was carried
    // over.
    QCOMPARE(chmod(realPath.c_str(), 0640), 0);
  }
  // Read even for a missing file, but used only when `realExists`.
  const ino_t realInode = StatOf(realPath).st_ino;
  // Walks the list two entries at a time: link, then its target. The `i + 1` bound ignores a
  // trailing odd entry.
  for (int i = 0; i + 1 < links.size(); i += 2) {
    // Works on a copy, since QString::replace changes the string in place.
    const QString to = QString(links[i + 1]).replace(QLatin1Char('@'), root.path());
    // The link text is stored as given, so a relative target resolves against the link's own
    // folder, not the test's.
    QCOMPARE(symlink(S(to).c_str(), S(root.filePath(links[i])).c_str()), 0);
  }
  const std::string target = S(root.filePath(QStringLiteral("a/out.mp4")));
  {
    ConversionTarget t(target);
    // True only when the chain ends at an existing file; a dangling chain counts as a new target.
    QCOMPARE(t.replacing(), realExists);
    // The part file stands beside the file the chain ends at, named after it.
    const QFileInfo part(QFile::decodeName(B(t.writePath())));
    // The part file must sit in the folder of the chain's end, not in a/ where the first link
    // lies.
    QCOMPARE(part.absolutePath(), QFileInfo(root.filePath(real)).absolutePath());
    // completeBaseName drops only the last suffix: "real.mp4" gives "real" and "new.mp4" gives
    // "new".
    QVERIFY2(part.fileName().startsWith(QFileInfo(real).completeBaseName() + ".part-"),
             qPrintable(part.fileName()));
    QCOMPARE(part.suffix(), QStringLiteral("mp4"));
    if (realExists) QCOMPARE(ReadBytes(realPath), kOld);  // untouched while the client runs
    WriteBytes(t.writePath(), written);
    Finish(t, outcome);
  }
  for (int i = 0; i + 1 < links.size(); i += 2) {
    const QFileInfo link(root.filePath(links[i]));
    // Committing must write at the chain's end; a link replaced by a regular file would fail here.
    QVERIFY2(link.isSymLink(), qPrintable(links[i]));  // the links stay links
  }
  if (expected.isEmpty()) {
    QVERIFY(!QFileInfo::exists(root.filePath(real)));
  } else {
    QCOMPARE(ReadBytes(realPath), expected);
    QCOMPARE(ReadBytes(target), expected);  // and the link leads there
  }
  // On cancel or scope end the same inode must remain, so the file was not even rewritten with the
  // same bytes. On commit the inode may change and is not checked.
  if (realExists && outcome != Commit) QCOMPARE(StatOf(realPath).st_ino, realInode);
  if (realExists) QCOMPARE(int(StatOf(realPath).st_mode & 07777), 0640);
  // No part file may remain anywhere under the root, whatever the outcome.
  QCOMPARE(PartFilesBelow(root.path()), QStringList());
}

void tst_ConversionTarget::fileThatAppearedIsNeverOverwritten_data() {
  QTest::addColumn<bool>("existing");
  QTest::addColumn<QString>("during");  // what happens at the target during the run
  QTest::addColumn<bool>("committed");
  QTest::addColumn<QByteArray>("expected");

  // In the "file" and "swap" rows theirs.mp4 is renamed onto the target. "link" makes a symlink
  // there, and "remove" unlinks the replaced file.
  QTest::newRow("a file appeared at a new target")
      << false << "file" << false << QByteArray("THEIRS");
  QTest::newRow("a link appeared at a new target")
      << false << "link" << false << QByteArray("THEIRS");
  QTest::newRow("the replaced file was swapped for another")
      << true << "swap" << false << QByteArray("THEIRS");
  QTest::newRow("the replaced file was removed: the output takes its place")
      << true << "remove" << true << QByteArray("NEW");
}

void tst_ConversionTarget::fileThatAppearedIsNeverOverwritten() {
  QFETCH(bool, existing);
  QFETCH(QString, during);
  QFETCH(bool, committed);
  QFETCH(QByteArray, expected);

  QTemporaryDir dir;
  const std::string target = S(dir.filePath(QStringLiteral("out.mp4")));
  const std::string theirs = S(dir.filePath(QStringLiteral("theirs.mp4")));
  if (existing) WriteBytes(target, kOld);
  // Made before the change at the target, so whatever it saw at construction no longer holds at
  // commit.
  ConversionTarget t(target);
  WriteBytes(t.writePath(), "NEW");
  WriteBytes(theirs, "THEIRS");
  if (during == "file" || during == "swap") {
    QCOMPARE(rename(theirs.c_str(), target.c_str()), 0);
  } else if (during == "link") {
    // A relative link to theirs.mp4, which stays in place, so reading the target afterwards gives
    // THEIRS through the link.
    QCOMPARE(symlink("theirs.mp4", target.c_str()), 0);
  } else {
    QCOMPARE(unlink(target.c_str()), 0);
  }

  // Kept before commit, because the failure message and the kept output are checked against this
  // path.
  const std::string part = t.writePath();
  std::string error;
  // Commit reports success exactly when it leaves the error text empty.
  QCOMPARE(t.commit(error), committed);
  QCOMPARE(error.empty(), committed);
  QCOMPARE(ReadBytes(target), expected);
  if (during == "link") {
    QVERIFY(QFileInfo(QFile::decodeName(B(target))).isSymLink());
    QCOMPARE(ReadBytes(theirs), QByteArray("THEIRS"));
  }
  if (committed) {
    QCOMPARE(PartFilesBelow(dir.path()), QStringList());
    return;
  }
  // The finished output is never deleted: it stays, and the message says where.
  QCOMPARE(PartFilesBelow(dir.path()).size(), 1);
  QCOMPARE(ReadBytes(part), QByteArray("NEW"));
  QVERIFY2(B(error).endsWith("; the whole output was kept at " + B(part)), error.c_str());
}

void tst_ConversionTarget::withoutNoReplaceRenameOrLinks_data() {
  QTest::addColumn<int>("noReplaceError");  // what a rename with RENAME_NOREPLACE answers
  QTest::addColumn<int>("linkError");       // what a hard link answers; 0: made
  QTest::addColumn<int>("renameError");     // what a plain rename answers; 0: done
  QTest::addColumn<bool>("occupied");       // a file stands at the new target
  QTest::addColumn<bool>("committed");
  QTest::addColumn<QString>("message");

  // Each row fails the no-replace rename and then the hard link, with the errors listed, before
  // the plain rename is reached.
  QTest::newRow("FUSE: EINVAL, then EPERM: looked, renamed")
      << EINVAL << EPERM << 0 << false << true << QString();
  QTest::newRow("ENOSYS, then EOPNOTSUPP: looked, renamed")
      << ENOSYS << EOPNOTSUPP << 0 << false << true << QString();
  QTest::newRow("no flag, but hard links") << EINVAL << 0 << 0 << false << true << QString();
  // THEIRS is at the target when commit looks, so the output must not be put there. The %1 is
  // filled with the target path below.
  QTest::newRow("looked: a file stands there")
      << EINVAL << EPERM << 0 << true << false << "A file appeared at %1 during the conversion";
  // The plain rename fails too, with EACCES, whose standard text "Permission denied" begins the
  // message.
  QTest::newRow("no rename at all: the output is kept")
      << EINVAL << EPERM << EACCES << false << false
      << "Cannot put the output in place: Permission denied";
  // A link failing with ENOSPC must end the commit with that error, not fall back to a plain
  // rename.
  QTest::newRow("a link refused for want of room: no guess")
      << EINVAL << ENOSPC << 0 << false << false
      << "Cannot put the output in place: No space left on device";
}

void tst_ConversionTarget::withoutNoReplaceRenameOrLinks() {
  QFETCH(int, noReplaceError);
  QFETCH(int, linkError);
  QFETCH(int, renameError);
  QFETCH(bool, occupied);
  QFETCH(bool, committed);
  QFETCH(QString, message);

  QTemporaryDir dir;
  const std::string target = S(dir.filePath(QStringLiteral("out.mp4")));
  ConversionTarget t(target);
  const std::string part = t.writePath();
  WriteBytes(part, "NEW");
  // Written after the target was constructed, so the file appears during the run.
  if (occupied) WriteBytes(target, "THEIRS");
  // Lives to the end of the function, so both the commit and the cancelled target below run with
  // the failing calls.
  const FailingPlaceCalls calls(noReplaceError, linkError, renameError);
  std::string error;
  QCOMPARE(t.commit(error), committed);
  if (committed) {
    QVERIFY2(error.empty(), error.c_str());
    QCOMPARE(ReadBytes(target), QByteArray("NEW"));
    QCOMPARE(PartFilesBelow(dir.path()), QStringList());
    // A cancelled run on such a file system leaves its partial output at a
    // new target's path as well.
    QTemporaryDir other;
    const std::string partial = S(other.filePath(QStringLiteral("out.mp4")));
    // Constructed while the failing calls are still set.
    ConversionTarget cancelled(partial);
    WriteBytes(cancelled.writePath(), "PARTIAL");
    cancelled.abandon();
    QCOMPARE(ReadBytes(partial), QByteArray("PARTIAL"));
    // Nothing named ".part-" remains; the partial bytes sit at out.mp4 itself.
    QCOMPARE(PartFilesBelow(other.path()), QStringList());
    return;
  }
  // Only the occupied row's message carries a placeholder.
  if (message.contains(QLatin1String("%1"))) message = message.arg(dir.filePath("out.mp4"));
  QVERIFY2(B(error).startsWith(message.toUtf8()), error.c_str());
  QVERIFY2(B(error).endsWith("; the whole output was kept at " + B(part)), error.c_str());
  QCOMPARE(ReadBytes(part), QByteArray("NEW"));
  // The target exists only when THEIRS stood there, so a failed commit put nothing at the target.
  QCOMPARE(QFile::exists(QFile::decodeName(B(target))), occupied);
  if (occupied) QCOMPARE(ReadBytes(target), QByteArray("THEIRS"));
}

void tst_ConversionTarget::replacedFileKeepsItsOwner() {
  // Giving a file to another owner with chown needs root, so other users skip.
  if (geteuid() != 0) QSKIP("only root can give a file to another user");
  QTemporaryDir dir;
  const std::string target = S(dir.filePath(QStringLiteral("theirs.mp4")));
  WriteBytes(target, kOld);
  // An owner and group other than root's, so matching afterwards shows they were carried over and
  // not taken from the writing process.
  QCOMPARE(chown(target.c_str(), 65534, 65534), 0);
  QCOMPARE(chmod(target.c_str(), 0640), 0);
  {
    ConversionTarget t(target);
    WriteBytes(t.writePath(), "NEW");
    Finish(t, Commit);
  }
  const struct stat st = StatOf(target);
  QCOMPARE(ReadBytes(target), QByteArray("NEW"));
  QCOMPARE(int(st.st_uid), 65534);
  QCOMPARE(int(st.st_gid), 65534);
  QCOMPARE(int(st.st_mode & 07777), 0640);
}

// --- A folder that takes no new file ---------------------------------------------

void tst_ConversionTarget::folderThatTakesNoNewFile_data() {
  QTest::addColumn<QByteArray>("old");  // empty: a new target
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QByteArray>("written");
  QTest::addColumn<bool>("cacheUsable");
  QTest::addColumn<QByteArray>("expected");

  // A 300000-byte output over the 48-byte old file: the copy must grow the file in place.
  QTest::newRow("success copies the output over the file in place")
      << kOld << int(Commit) << Bytes('n', 300000) << true << Bytes('n', 300000);
  // A 3-byte output over 300000 old bytes: the file must be cut to 3 bytes, not keep the old tail.
  QTest::newRow("a shorter output cuts the file to its length")
      << Bytes('o', 300000) << int(Commit) << QByteArray("NEW") << true << QByteArray("NEW");
  QTest::newRow("cancel leaves the file untouched")
      << kOld << int(Abandon) << QByteArray("PART") << true << kOld;
  QTest::newRow("going out of scope leaves it too")
      << kOld << int(Destroy) << QByteArray("PART") << true << kOld;
  // The cache folder is made 0777 below, and the target must refuse to start with it.
  QTest::newRow("no usable cache folder: refused before the run")
      << kOld << int(Commit) << QByteArray() << false << kOld;
  // With no old file nothing can be copied over, so the target hands out its own path.
  QTest::newRow("a new target is written directly: the client says why it cannot")
      << QByteArray() << int(Commit) << QByteArray() << true << QByteArray();
}

void tst_ConversionTarget::folderThatTakesNoNewFile() {
  QFETCH(QByteArray, old);
  QFETCH(int, outcome);
  QFETCH(QByteArray, written);
  QFETCH(bool, cacheUsable);
  QFETCH(QByteArray, expected);

  QTemporaryDir dir;
  TestCache cache;
  const QString folder = dir.filePath(QStringLiteral("ro"));
  QVERIFY(QDir().mkpath(folder));
  const std::string target = S(folder + QStringLiteral("/out.mp4"));
  if (!old.isEmpty()) {
    WriteBytes(target, old);
    QCOMPARE(chmod(target.c_str(), 0640), 0);
  }
  if (!cacheUsable) {
    QVERIFY(QDir().mkpath(cache.path()));
    // Other users could write here, so this cache is not usable.
    QCOMPARE(chmod(S(cache.path()).c_str(), 0777), 0);  // others could swap the output
  }
  // For a new target the file is missing, but that case returns before `before` is read.
  const struct stat before = StatOf(target);
  // Made after the old file is written, and kept to the end of the function. A non-empty failure
  // means the folder could not be closed to new files here.
  const NoNewFiles noNewFiles(folder);
  if (!noNewFiles.failure().isEmpty()) QSKIP(qPrintable(noNewFiles.failure()));
  {
    ConversionTarget t(target, S(cache.path()));
    if (old.isEmpty()) {
      // The write path is the target itself, with no refusal. The case returns before the inode
      // and listing checks, which need an existing file.
      QCOMPARE(B(t.writePath()), B(target));
      QVERIFY(t.refusal().empty());
      return;
    }
    if (!cacheUsable) {
      QVERIFY(t.writePath().empty());
      QVERIFY2(B(t.refusal()).contains("takes no new file"), t.refusal().c_str());
      std::string error;
      // Commit fails and repeats the refusal word for word.
      QVERIFY(!t.commit(error));
      QCOMPARE(error, t.refusal());
    } else {
      const QFileInfo part(QFile::decodeName(B(t.writePath())));
      // The part file lives in the cache folder, since the target's folder takes no new file.
      QCOMPARE(part.absolutePath(), cache.path());
      QVERIFY2(kPartName.match(part.fileName()).hasMatch(), qPrintable(part.fileName()));
      QCOMPARE(ReadBytes(target), old);  // the client never writes the file itself
      WriteBytes(t.writePath(), written);
      Finish(t, outcome);
    }
  }
  QCOMPARE(ReadBytes(target), expected);
  const struct stat after = StatOf(target);
  // The same inode with the expected bytes shows the output was copied into the existing file, not
  // renamed over it.
  QCOMPARE(after.st_ino, before.st_ino);
  QCOMPARE(int(after.st_mode & 07777), 0640);
  // Neither a part file nor anything else was made beside the target.
  QCOMPARE(Entries(folder), QStringList{"out.mp4"});
  if (cacheUsable) QCOMPARE(cache.entries(), QStringList());
}

void tst_ConversionTarget::copyOverNeedsRoom_data() {
  QTest::addColumn<int>("oldSize");
  QTest::addColumn<int>("newSize");
  QTest::addColumn<bool>("fits");

  // On a file system of 1 MiB.
  QTest::newRow("more than the free room and the old file: refused")
      << 64 * 1024 << 2 * 1024 * 1024 << false;
  // Old 600 KiB plus new 900 KiB is 1500 KiB, over 1 MiB. Only about 424 KiB is free beside the
  // old file, but the 900 KiB fits once the old file's room counts too. In the first row, 2 MiB
  // exceeds the whole file system.
  QTest::newRow("fits only in the room of the old file too") << 600 * 1024 << 900 * 1024 << true;
}

void tst_ConversionTarget::copyOverNeedsRoom() {
  QFETCH(int, oldSize);
  QFETCH(int, newSize);
  QFETCH(bool, fits);
  if (!m_noMounts.isEmpty()) QSKIP(qPrintable(m_noMounts));

  QTemporaryDir dir;
  TestCache cache;
  const QString small = dir.filePath(QStringLiteral("small"));
  QVERIFY(QDir().mkpath(small));
  ScratchMount mount;
  // A 1 MiB tmpfs over `small`. A non-empty answer is the reason the mount failed.
  const QString mounted = mount.tmpfs(small, QStringLiteral("1m"));
  if (!mounted.isEmpty()) QSKIP(qPrintable(mounted));
  const QString folder = small + QStringLiteral("/ro");
  QVERIFY(QDir().mkpath(folder));
  const std::string target = S(folder + QStringLiteral("/out.mp4"));
  const QByteArray old = Bytes('o', oldSize);
  WriteBytes(target, old);
  const ino_t inode = StatOf(target).st_ino;
  const NoNewFiles noNewFiles(folder);
  if (!noNewFiles.failure().isEmpty()) QSKIP(qPrintable(noNewFiles.failure()));

  ConversionTarget t(target, S(cache.path()));
  // The cache lies outside the tmpfs, so the output itself never takes room on the 1 MiB mount.
  QVERIFY2(B(t.writePath()).startsWith(QFile::encodeName(cache.path())), t.writePath().c_str());
  const QByteArray output = Bytes('n', newSize);
  WriteBytes(t.writePath(), output);
  std::string error;
  QCOMPARE(t.commit(error), fits);
  // On refusal the old bytes are still whole, so the room is checked before the file is touched.
  QCOMPARE(ReadBytes(target), fits ? output : old);
  // The inode is the same either way; even a fitting output is copied in place.
  QCOMPARE(StatOf(target).st_ino, inode);
  if (fits) {
    QCOMPARE(cache.entries(), QStringList());
    return;
  }
  // The complete output stays in the cache folder, and the message says where.
  QVERIFY2(B(error).contains("Not enough room"), error.c_str());
  QVERIFY2(B(error).endsWith("; the whole output was kept at " + B(t.writePath())), error.c_str());
  QCOMPARE(cache.entries().size(), 1);
  QCOMPARE(ReadBytes(t.writePath()), output);
}

void tst_ConversionTarget::copyThatFailsHalfWayKeepsTheOutput() {
  QTemporaryDir dir;
  TestCache cache;
  const QString folder = dir.filePath(QStringLiteral("ro"));
  QVERIFY(QDir().mkpath(folder));
  const std::string target = S(folder + QStringLiteral("/out.mp4"));
  WriteBytes(target, Bytes('o', 100 * 1024));
  const NoNewFiles noNewFiles(folder);
  if (!noNewFiles.failure().isEmpty()) QSKIP(qPrintable(noNewFiles.failure()));

  ConversionTarget t(target, S(cache.path()));
  const QByteArray output = Bytes('n', 300 * 1024);
  WriteBytes(t.writePath(), output);
  // Writes beyond 200 KiB fail from here on: the copy breaks off half-way.
  struct rlimit old {};
  // Saved so the limit can be restored after the commit.
  QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit drops to 200 KiB; keeping the hard limit lets the old soft limit be set
  // back.
  const struct rlimit small = {200 * 1024, old.rlim_max};
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
  // process.
  const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // The 300 KiB part was written before the limit, so only the copy over the 100 KiB target
  // crosses 200 KiB.
  const bool committed = t.commit(error);
  // Restored before any check, since a failing QVERIFY returns at once and would leave the limit
  // and handler in place for later cases.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  QVERIFY(!committed);
  // The old bytes are gone; the whole output is not, and the message says where.
  QVERIFY2(B(error).contains(B(t.writePath())), error.c_str());
  // Reading is not bound by the size limit, so the whole 300 KiB output can be compared.
  QCOMPARE(ReadBytes(t.writePath()), output);
  QCOMPARE(cache.entries().size(), 1);
}

// --- A power cut ---------------------------------------------------------------

void tst_ConversionTarget::outputSurvivesAPowerCut_data() {
  QTest::addColumn<bool>("existing");
  QTest::addColumn<bool>("folderTakesFiles");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<QByteArray>("expected");

  QTest::newRow("a replaced file") << true << true << int(Commit) << QByteArray("NEW");
  QTest::newRow("a new file") << false << true << int(Commit) << QByteArray("NEW");
  // A cancelled new target leaves its partial output at the target path, and that must be on disk
  // too.
  QTest::newRow("the partial output of a cancelled new file")
      << false << true << int(Abandon) << QByteArray("NEW");
  // Without room for new files the output is copied over the old one, and that copy must reach the
  // disk.
  QTest::newRow("a file copied over in a folder that takes no new file")
      << true << false << int(Commit) << QByteArray("NEW");
}

void tst_ConversionTarget::outputSurvivesAPowerCut() {
  QFETCH(bool, existing);
  QFETCH(bool, folderTakesFiles);
  QFETCH(int, outcome);
  QFETCH(QByteArray, expected);
  if (!m_noMounts.isEmpty()) QSKIP(qPrintable(m_noMounts));

  QTemporaryDir work;
  TestCache cache;
  const QString disk = work.filePath(QStringLiteral("disk"));
  const QString afterCut = work.filePath(QStringLiteral("after"));
  QVERIFY(QDir().mkpath(disk) && QDir().mkpath(afterCut));
  // The journal commits only when asked to within the test's time: what is on
  // the disk image is what a flush put there.
  ScratchMount mount;
  // The disk image is made fresh and mounted at `disk`; the commit=600 option is the ext4 journal
  // commit interval in seconds.
  const QString mounted = mount.newExt4(work.filePath(QStringLiteral("disk.img")), disk, 16,
                                        QStringLiteral("commit=600"));
  if (!mounted.isEmpty()) QSKIP(qPrintable(mounted));
  const QString folder = disk + QStringLiteral("/v");
  QVERIFY(QDir().mkpath(folder));
  const std::string target = S(folder + QStringLiteral("/out.mp4"));
  if (existing) WriteBytes(target, kOld);
  {
    // Any file descriptor on the mount lets syncfs flush that whole file system.
    const int fd = open(S(disk).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(syncfs(fd), 0);  // where the run starts from is on the disk
    close(fd);
  }
  // Created only in the row whose folder takes no new file, and kept until the end of the
  // function.
  std::unique_ptr<NoNewFiles> noNewFiles;
  if (!folderTakesFiles) {
    noNewFiles = std::make_unique<NoNewFiles>(folder);
    if (!noNewFiles->failure().isEmpty()) QSKIP(qPrintable(noNewFiles->failure()));
  }
  {
    // Scoped so the target is finished and destroyed before the image is copied.
    ConversionTarget t(target, S(cache.path()));
    WriteBytes(t.writePath(), "NEW");
    Finish(t, outcome);
  }

  // The power goes: only what reached the disk image counts.
  QVERIFY(QFile::copy(work.filePath(QStringLiteral("disk.img")),
                      work.filePath(QStringLiteral("after.img"))));
  // The copied image is mounted elsewhere; bytes still in memory on the first mount are not in it.
  ScratchMount after;
  const QString remounted = after.image(work.filePath(QStringLiteral("after.img")), afterCut);
  QVERIFY2(remounted.isEmpty(), qPrintable(remounted));
  // Every row expects NEW, so each outcome must have flushed the output and its name before
  // returning.
  QCOMPARE(ReadBytes(S(afterCut + QStringLiteral("/v/out.mp4"))), expected);
}

// Runs the cases without a GUI application.
QTEST_GUILESS_MAIN(tst_ConversionTarget)
#include "tst_conversiontarget.moc"
