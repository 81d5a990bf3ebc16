// Where a first open dialog starts: the user's Videos folder, read from the
// user-dirs file only when that cannot block.

#include <QtTest>

#include <optional>
#include <string>

#include "base/UserDirs.h"
#include "support/EnvScope.h"
#include "support/FifoWatch.h"

using namespace velmora;
using velmora::test::EnvScope;

// Tests how the starting folder for a first open dialog is chosen. UserDirsEntry pulls a folder
// out of user-dirs text. VideosFolder tries that file's entry, then XDG_VIDEOS_DIR, then a Videos
// folder in home, then home itself, taking each only if it names an existing folder.
// FirstOpenFolder may ask a desktop callback first. Each test builds a scratch home in a
// QTemporaryDir and points HOME, XDG_CONFIG_HOME and XDG_VIDEOS_DIR at it through EnvScope
// objects. The FIFO tests put a named pipe where the user-dirs file belongs and require that
// nothing waits on it as a reader.
class tst_UserDirs : public QObject {
  Q_OBJECT

 private slots:
  void userDirsEntry_data();
  void userDirsEntry();
  void videosFolder_data();
  void videosFolder();
  void homeVideosWhenNothingNamesAFolder();
  void userDirsFifoIsNeverOpened();
  void firstOpenFolderAsksTheDesktopOnlyWhenSafe_data();
  void firstOpenFolderAsksTheDesktopOnlyWhenSafe();
};

void tst_UserDirs::userDirsEntry_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("folder");
  // The header holds a comment line and another key, and both must be passed over.
  const QByteArray head = "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  // $HOME expands to the third argument of UserDirsEntry, "/home/ann" here.
  QTest::newRow("under home") << head + "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                              << QByteArray("/home/ann/Videos");
  QTest::newRow("absolute") << QByteArray("XDG_VIDEOS_DIR=\"/srv/film\"")
                            << QByteArray("/srv/film");
  QTest::newRow("home itself") << QByteArray("XDG_VIDEOS_DIR=\"$HOME\"") << QByteArray("/home/ann");
  // The line in the file reads `XDG_VIDEOS_DIR="$HOME/My \"Films\""` with leading spaces; the
  // spaces are allowed and the backslash-escaped quotes become plain quotes.
  QTest::newRow("spaces and a quote inside")
      << QByteArray("  XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n")
      << QByteArray("/home/ann/My \"Films\"");
  // A later line overrides an earlier one.
  QTest::newRow("the last line wins")
      << QByteArray("XDG_VIDEOS_DIR=\"$HOME/Old\"\nXDG_VIDEOS_DIR=\"$HOME/New\"\n")
      << QByteArray("/home/ann/New");
  // A value that is neither absolute nor begins with $HOME gives nothing.
  QTest::newRow("relative: not counted") << QByteArray("XDG_VIDEOS_DIR=\"Videos\"") << QByteArray();
  // $HOME counts only when a slash or the closing quote follows it.
  QTest::newRow("another variable after $HOME")
      << QByteArray("XDG_VIDEOS_DIR=\"$HOMEDIR/Videos\"") << QByteArray();
  QTest::newRow("unquoted") << QByteArray("XDG_VIDEOS_DIR=$HOME/Videos") << QByteArray();
  QTest::newRow("quote never closed")
      << QByteArray("XDG_VIDEOS_DIR=\"$HOME/Videos") << QByteArray();
  QTest::newRow("commented out") << QByteArray("# XDG_VIDEOS_DIR=\"$HOME/Videos\"") << QByteArray();
  // The key must match exactly; a longer name sharing the prefix is ignored.
  QTest::newRow("a longer key") << QByteArray("XDG_VIDEOS_DIRS=\"$HOME/Videos\"") << QByteArray();
  QTest::newRow("other keys only") << head << QByteArray();
  QTest::newRow("empty file") << QByteArray() << QByteArray();
}

void tst_UserDirs::userDirsEntry() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, folder);
  QCOMPARE(
      QByteArray::fromStdString(UserDirsEntry(text.toStdString(), "XDG_VIDEOS_DIR", "/home/ann")),
      folder);
}

void tst_UserDirs::videosFolder_data() {
  QTest::addColumn<QByteArray>("fileEntry");  // the user-dirs file's line, none when empty
  QTest::addColumn<QByteArray>("envValue");   // XDG_VIDEOS_DIR, unset when empty
  QTest::addColumn<QString>("expected");      // under the scratch home
  // The file's entry wins over the environment when its folder exists.
  QTest::newRow("the file names it")
      << QByteArray("$HOME/Films") << QByteArray("$HOME/Clips") << "/Films";
  // When the file names a missing folder, the environment is used next.
  QTest::newRow("the file's folder is missing: the environment")
      << QByteArray("$HOME/Gone") << QByteArray("$HOME/Clips") << "/Clips";
  QTest::newRow("no file: the environment")
      << QByteArray() << QByteArray("$HOME/Clips") << "/Clips";
  QTest::newRow("nothing names one: home") << QByteArray() << QByteArray() << "";
  QTest::newRow("only missing folders: home")
      << QByteArray("$HOME/Gone") << QByteArray("$HOME/Gone too") << "";
  // "plain" is a regular file in the scratch home, and a path to something that is not a folder is
  // not accepted.
  QTest::newRow("a file, not a folder: home") << QByteArray("$HOME/plain") << QByteArray() << "";
}

void tst_UserDirs::videosFolder() {
  QFETCH(QByteArray, fileEntry);
  QFETCH(QByteArray, envValue);
  QFETCH(QString, expected);
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral("Films"));
  QDir(home.path()).mkpath(QStringLiteral("Clips"));
  QDir(home.path()).mkpath(QStringLiteral("conf"));
  // Opening the temporary QFile for writing creates an empty file, and it is closed when the
  // temporary is destroyed.
  QFile(home.path() + QStringLiteral("/plain")).open(QIODevice::WriteOnly);
  if (!fileEntry.isEmpty()) {
    QFile dirs(home.path() + QStringLiteral("/conf/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // The file is written only when the row has an entry, so an empty entry means no file exists;
    // the music line first makes the parser skip other keys.
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"" + fileEntry + "\"\n");
  }
  const EnvScope homeScope("HOME", home.path().toUtf8().constData());
  const EnvScope config("XDG_CONFIG_HOME",
                        (home.path() + QStringLiteral("/conf")).toUtf8().constData());
  const EnvScope env("XDG_VIDEOS_DIR", envValue.isEmpty() ? nullptr : envValue.constData());
  QCOMPARE(QString::fromStdString(VideosFolder()), home.path() + expected);

  // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
  if (fileEntry.isEmpty()) return;
  QVERIFY(QDir(home.path()).rename(QStringLiteral("conf"), QStringLiteral(".config")));
  // After the rename the file sits only in $HOME/.config, so the same answer proves that location
  // is used when XDG_CONFIG_HOME is unset.
  const EnvScope noConfig("XDG_CONFIG_HOME", nullptr);
  QCOMPARE(QString::fromStdString(VideosFolder()), home.path() + expected);
}

void tst_UserDirs::homeVideosWhenNothingNamesAFolder() {
  QTemporaryDir home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Videos")));
  const EnvScope homeScope("HOME", home.path().toUtf8().constData());
  const EnvScope config("XDG_CONFIG_HOME", nullptr);
  const EnvScope env("XDG_VIDEOS_DIR", nullptr);
  // A file that does not exist is safe, because reading it cannot block.
  QVERIFY(UserDirsSafeToRead());  // no file at all
  QCOMPARE(QString::fromStdString(VideosFolder()), home.path() + QStringLiteral("/Videos"));
}

void tst_UserDirs::userDirsFifoIsNeverOpened() {
  QTemporaryDir home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Videos")));
  const EnvScope homeScope("HOME", home.path().toUtf8().constData());
  const EnvScope config("XDG_CONFIG_HOME", nullptr);
  const EnvScope env("XDG_VIDEOS_DIR", nullptr);
  // The named pipe sits exactly where the user-dirs file would be found with XDG_CONFIG_HOME
  // unset.
  test::FifoWatch fifo((home.path() + QStringLiteral("/.config/user-dirs.dirs")).toStdString());
  QVERIFY(fifo.made());
  // Opening a FIFO for reading blocks until a writer appears, so it must be judged unsafe.
  QVERIFY(!UserDirsSafeToRead());
  // Read as if there were no file; nobody waits for a writer.
  QCOMPARE(QString::fromStdString(VideosFolder()), home.path() + QStringLiteral("/Videos"));
  // readerWaited must stay false, showing VideosFolder never waited on the pipe.
  QVERIFY(!fifo.readerWaited());
}

void tst_UserDirs::firstOpenFolderAsksTheDesktopOnlyWhenSafe_data() {
  QTest::addColumn<bool>("fifo");         // the user-dirs file is a FIFO
  QTest::addColumn<QString>("desktops");  // the desktop's answer, under the scratch home
  QTest::addColumn<bool>("asked");
  QTest::addColumn<QString>("expected");
  QTest::newRow("the desktop's folder") << false << "/Films" << true << "/Films";
  // The desktop's answer is used only if it exists; otherwise the Videos folder created here is
  // used.
  QTest::newRow("the desktop's folder is missing") << false << "/Gone" << true << "/Videos";
  QTest::newRow("the desktop names none") << false << "" << true << "/Videos";
  // With a FIFO in place the callback must not run at all, and the answer falls back to Videos.
  QTest::newRow("a FIFO: the desktop is not asked") << true << "/Films" << false << "/Videos";
}

void tst_UserDirs::firstOpenFolderAsksTheDesktopOnlyWhenSafe() {
  QFETCH(bool, fifo);
  QFETCH(QString, desktops);
  QFETCH(bool, asked);
  QFETCH(QString, expected);
  QTemporaryDir home;
  for (const char* folder : {".config", "Videos", "Films"})
    QVERIFY(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
  const EnvScope homeScope("HOME", home.path().toUtf8().constData());
  const EnvScope config("XDG_CONFIG_HOME", nullptr);
  const EnvScope env("XDG_VIDEOS_DIR", nullptr);
  // Held in an optional so a pipe is made only for rows that ask for one, and it lasts until the
  // slot ends.
  std::optional<test::FifoWatch> watch;
  if (fifo) {
    watch.emplace((home.path() + QStringLiteral("/.config/user-dirs.dirs")).toStdString());
    QVERIFY(watch->made());
  }
  bool wasAsked = false;
  // The callback records that it ran and returns either nothing or a folder under the scratch
  // home.
  const std::string answer = FirstOpenFolder([&] {
    wasAsked = true;
    return desktops.isEmpty() ? std::string() : (home.path() + desktops).toStdString();
  });
  QCOMPARE(wasAsked, asked);
  QCOMPARE(QString::fromStdString(answer), home.path() + expected);
}

QTEST_APPLESS_MAIN(tst_UserDirs)

#include "tst_userdirs.moc"
