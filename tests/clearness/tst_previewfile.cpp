// The preview bitmap's file: the client writes it by its path, so whatever
// comes to stand at that path after the file was claimed (a link, another
// file) must never be written through; the folders it may live in are the
// user's own, and an installed copy keeps it out of the installation.

#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "clearness/PreviewFile.h"
#include "support/EnvScope.h"
#include "support/FileChecks.h"

using namespace velmora;
using velmora::test::EnvScope;
using velmora::test::ReadBytes;
using velmora::test::StatOf;
using velmora::test::WriteBytes;

namespace {

std::string S(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// What the client does with the path it is given: open, truncate, write.
bool ClientWrites(const std::string& path, const QByteArray& frame) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, frame.constData(), std::size_t(frame.size())) == frame.size();
  close(fd);
  return written;
}

std::string PasswdHome() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

class tst_PreviewFile : public QObject {
  Q_OBJECT

 private slots:
  void pathReplacedAfterTheClaim_data();
  void pathReplacedAfterTheClaim();
  void newFrameIsLookedForInTheFileHeld();
  void cacheFolderMustBeTheUsersOwn_data();
  void cacheFolderMustBeTheUsersOwn();
  void cacheFolderWithoutHome_data();
  void cacheFolderWithoutHome();
  void installedCopyKeepsItOutOfItsFolder_data();
  void installedCopyKeepsItOutOfItsFolder();
};

void tst_PreviewFile::pathReplacedAfterTheClaim_data() {
  QTest::addColumn<QString>("swap");
  QTest::newRow("a link to another file") << "link";
  QTest::newRow("another file's second name moved over it") << "hard link";
  QTest::newRow("a FIFO") << "fifo";
  QTest::newRow("removed") << "remove";
}

void tst_PreviewFile::pathReplacedAfterTheClaim() {
  QFETCH(QString, swap);
  QTemporaryDir dir;
  const std::string victim = S(dir.filePath(QStringLiteral("precious.txt")));
  WriteBytes(victim, "precious");
  // Claiming happens at the first path() call, which must name preview.bmp directly inside the
  // folder handed to the constructor.
  PreviewFile preview(dir.path().toStdString());
  const std::string first = preview.path();
  QCOMPARE(QString::fromStdString(first), dir.filePath(QStringLiteral("preview.bmp")));

  // The claimed file is unlinked and something else is put at its name; the "remove" row creates
  // nothing, so after this the path is simply gone.
  QCOMPARE(unlink(first.c_str()), 0);
  if (swap == "link") {
    QCOMPARE(symlink(victim.c_str(), first.c_str()), 0);
  } else if (swap == "hard link") {
    QCOMPARE(link(victim.c_str(), first.c_str()), 0);
  } else if (swap == "fifo") {
    QCOMPARE(mkfifo(first.c_str(), 0600), 0);
  }

  // The render: the file is emptied, then the client writes the path given.
  preview.prepare();
  // The path is read again after prepare(): the checks below expect it to name a fresh regular
  // file, not whatever was placed at the name.
  const std::string path = preview.path();
  // ClientWrites follows a symbolic link and truncates an existing file, so only prepare() stands
  // between the client and the victim.
  QVERIFY(ClientWrites(path, "BMframe"));
  QVERIFY(preview.hasNewFrame());

  // The victim keeps its bytes in every row: neither the symbolic link nor the second hard name
  // was written through.
  QCOMPARE(ReadBytes(victim), QByteArray("precious"));
  const struct stat st = StatOf(path);
  QVERIFY(S_ISREG(st.st_mode));
  // The inode check is what catches the hard link row: there the swapped name shares the victim's
  // inode, so a regular file alone would not prove anything.
  QVERIFY(st.st_ino != StatOf(victim).st_ino);
  QCOMPARE(ReadBytes(path), QByteArray("BMframe"));
}

// hasNewFrame must judge the file it holds open, not whatever the path names at the time of
// asking.
void tst_PreviewFile::newFrameIsLookedForInTheFileHeld() {
  QTemporaryDir dir;
  const std::string picture = S(dir.filePath(QStringLiteral("old frame.bmp")));
  WriteBytes(picture, "BMold");
  PreviewFile preview(dir.path().toStdString());
  preview.prepare();
  // Right after prepare() nothing has been written, so there is no frame, even though the folder
  // already holds an older picture.
  QVERIFY(!preview.hasNewFrame());

  // A render that wrote nothing, while something else came to stand at the
  // path: that is no new frame.
  const std::string path = preview.path();
  QCOMPARE(unlink(path.c_str()), 0);
  // The link points at a non-empty picture; a check that went by the path would see bytes and
  // wrongly report a frame.
  QCOMPARE(symlink(picture.c_str(), path.c_str()), 0);
  QVERIFY(!preview.hasNewFrame());
}

// Only folders that no one but the user can change are usable: 0700 and 0755 pass; group- or
// world-writable, sticky, foreign-owned or linked-to-unsafe folders fail.
void tst_PreviewFile::cacheFolderMustBeTheUsersOwn_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("otherOwner");
  QTest::addColumn<bool>("viaLink");
  QTest::addColumn<bool>("usable");

  QTest::newRow("the user's own, 0700") << 0700 << false << false << true;
  QTest::newRow("readable by others, 0755") << 0755 << false << false << true;
  QTest::newRow("writable by everyone") << 0777 << false << false << false;
  QTest::newRow("writable by the group") << 0770 << false << false << false;
  QTest::newRow("sticky and writable by everyone, like /tmp") << 01777 << false << false << false;
  QTest::newRow("another user's") << 0700 << true << false << false;
  QTest::newRow("a link to a folder writable by everyone") << 0777 << false << true << false;
}

void tst_PreviewFile::cacheFolderMustBeTheUsersOwn() {
  QFETCH(int, mode);
  QFETCH(bool, otherOwner);
  QFETCH(bool, viaLink);
  QFETCH(bool, usable);
  // Handing a folder to another owner needs chown, which only root may do, so that row is skipped
  // otherwise.
  if (otherOwner && geteuid() != 0) QSKIP("only root can give a folder to another user");

  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("shared"));
  QVERIFY(QDir().mkpath(folder));
  QCOMPARE(chmod(S(folder).c_str(), mode_t(mode)), 0);
  // uid and gid 65534 stand for any owner other than the test's own user.
  if (otherOwner) QCOMPARE(chown(S(folder).c_str(), 65534, 65534), 0);
  QString cache = folder;
  if (viaLink) {
    cache = root.filePath(QStringLiteral("cache"));
    // Through the link, the folder's own mode must be judged; the link's permissions say nothing
    // about who can write into it.
    QCOMPARE(symlink(S(folder).c_str(), S(cache).c_str()), 0);
  }

  // The first candidate cannot exist under /proc, so the second folder alone decides where the
  // picture goes.
  PreviewFile preview("/proc/no-such-folder", S(cache));
  if (usable) {
    QCOMPARE(QString::fromStdString(preview.path()), cache + QStringLiteral("/preview.bmp"));
    return;
  }
  try {
    // Rejection surfaces at path(), not in the constructor; the message names both candidates in
    // the order they were tried.
    preview.path();
    QFAIL("a folder that others can change was used");
  } catch (const std::runtime_error& e) {
    QCOMPARE(QString::fromUtf8(e.what()),
             QStringLiteral("No folder can hold the preview picture (tried /proc/no-such-folder "
                            "and ") +
                 cache + QStringLiteral(")"));
  }
  // A rejected folder is left untouched: not even an empty preview file is created in it.
  QCOMPARE(velmora::test::Entries(folder), QStringList());
}

void tst_PreviewFile::cacheFolderWithoutHome_data() {
  QTest::addColumn<QByteArray>("home");      // "-": unset
  QTest::addColumn<QByteArray>("xdg");       // "-": unset
  QTest::addColumn<QByteArray>("expected");  // "~": the home of the user database

  // XDG_CACHE_HOME counts only when absolute; otherwise HOME/.cache is used, and an unset or empty
  // HOME falls back to the user database.
  QTest::newRow("XDG_CACHE_HOME wins")
      << QByteArray("/home/u") << QByteArray("/c") << QByteArray("/c/velmora");
  QTest::newRow("HOME when XDG_CACHE_HOME is unset")
      << QByteArray("/home/u") << QByteArray("-") << QByteArray("/home/u/.cache/velmora");
  QTest::newRow("a relative XDG_CACHE_HOME does not count")
      << QByteArray("/home/u") << QByteArray("cache") << QByteArray("/home/u/.cache/velmora");
  QTest::newRow("no HOME: the user database, never /tmp")
      << QByteArray("-") << QByteArray("-") << QByteArray("~/.cache/velmora");
  QTest::newRow("an empty HOME counts as none")
      << QByteArray("") << QByteArray("-") << QByteArray("~/.cache/velmora");
}

void tst_PreviewFile::cacheFolderWithoutHome() {
  QFETCH(QByteArray, home);
  QFETCH(QByteArray, xdg);
  QFETCH(QByteArray, expected);
  const std::string passwdHome = PasswdHome();
  // Rows that expect the database home cannot be checked for a user who has none.
  if (expected.startsWith('~') && passwdHome.empty())
    QSKIP("this user has no home in the database");

  // A "-" entry unsets the variable by passing nullptr; any other value, including an empty one,
  // is set as given.
  const EnvScope homeScope("HOME", home == "-" ? nullptr : home.constData());
  const EnvScope xdgScope("XDG_CACHE_HOME", xdg == "-" ? nullptr : xdg.constData());
  const std::string cache = UserCacheDir();
  if (expected.startsWith('~'))
    expected.replace(0, 1, QByteArray::fromStdString(passwdHome == "/" ? "" : passwdHome));
  QCOMPARE(QByteArray::fromStdString(cache), expected);
  // Whatever the environment, the cache never falls back to a shared folder such as /tmp.
  QVERIFY(!QByteArray::fromStdString(cache).startsWith("/tmp/"));
}

// Installed only when the program sits in bin beside share/velmora and no CMakeCache.txt marks a
// build tree.
void tst_PreviewFile::installedCopyKeepsItOutOfItsFolder_data() {
  QTest::addColumn<QStringList>("layout");  // folders and files beside the program's folder
  QTest::addColumn<QString>("programDir");
  QTest::addColumn<bool>("installed");

  QTest::newRow("an installed prefix")
      << QStringList{"bin/", "share/velmora/help/"} << "bin" << true;
  QTest::newRow("the build tree has the same layout and its cache")
      << QStringList{"bin/", "share/velmora/help/", "CMakeCache.txt"} << "bin" << false;
  QTest::newRow("a folder of its own") << QStringList{"velmora/"} << "velmora" << false;
  QTest::newRow("a bin folder of another program")
      << QStringList{"bin/", "share/other/"} << "bin" << false;
  QTest::newRow("a program folder that is not bin")
      << QStringList{"tools/", "share/velmora/help/"} << "tools" << false;
}

void tst_PreviewFile::installedCopyKeepsItOutOfItsFolder() {
  QFETCH(QStringList, layout);
  QFETCH(QString, programDir);
  QFETCH(bool, installed);

  QTemporaryDir prefix;
  for (const QString& entry : layout) {
    if (entry.endsWith(QLatin1Char('/')))
      QVERIFY(QDir().mkpath(prefix.filePath(entry)));
    else
      WriteBytes(S(prefix.filePath(entry)), "# cache");
  }
  const QString program = prefix.filePath(programDir);
  QCOMPARE(IsInstalledProgramDir(S(program)), installed);

  QTemporaryDir cache;
  // The program folder is the first candidate and the cache the second; an installed copy must
  // skip its own folder.
  PreviewFile preview(S(program), S(cache.path()));
  const QString expected = installed ? cache.path() : program;
  QCOMPARE(QString::fromStdString(preview.path()), expected + QStringLiteral("/preview.bmp"));
  // path() creates the file: it appears beside the program only when the copy is not installed.
  QCOMPARE(QFileInfo::exists(program + QStringLiteral("/preview.bmp")), !installed);
}

QTEST_GUILESS_MAIN(tst_PreviewFile)
#include "tst_previewfile.moc"
