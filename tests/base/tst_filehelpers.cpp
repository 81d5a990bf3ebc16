// The file helpers every floor shares: whether a path names an existing
// file, whether two paths name the same file, and the process's umask.

#include <QtTest>

#include <unistd.h>

#include <string>

#include "base/FileIdentity.h"
#include "base/FileMode.h"
#include "support/FileChecks.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks three file helpers against Qt Test data tables: whether a path names an existing file
// when symlinks are followed, whether two paths reach the same file, and reading the umask out of
// a process status text. initTestCase builds one fixed set of files, a folder and links in a
// temporary directory. Every identity row names an entry there through at(), so initTestCase must
// run before the data-driven slots. Each _data slot lists named rows, and its paired slot fetches
// them with QFETCH and compares one helper's result.
std::string S(const QByteArray& b) {
  return b.toStdString();
}

}  // namespace

class tst_FileHelpers : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void isExistingFile_data();
  void isExistingFile();
  void sameFile_data();
  void sameFile();
  void umaskFromStatus_data();
  void umaskFromStatus();

 private:
  // Lives as long as the test object, so everything initTestCase puts in it stays for every row,
  // and QTemporaryDir removes it all when destroyed.
  QTemporaryDir m_files;  // fixture for the identity tests
  // Appends the name as it stands, so at("folder/../clip.mp4") gives "<temp
  // dir>/folder/../clip.mp4" and the helper under test sees the unnormalised path.
  std::string at(const QByteArray& name) const {
    return S(QFile::encodeName(m_files.path())) + "/" + S(name);
  }
};

void tst_FileHelpers::initTestCase() {
  QVERIFY(m_files.isValid());
  // copy.mp4 holds the same bytes as clip.mp4 but is a separate file, which lets sameFile show
  // that equal content is not identity.
  WriteBytes(at("clip.mp4"), "video");
  WriteBytes(at("copy.mp4"), "video");
  QVERIFY(QDir(m_files.path()).mkdir("folder"));
  // The link targets are relative and resolve against the link's own folder, so they hold wherever
  // the temporary directory lands; missing.mp4 is never created, which leaves "dangling" pointing
  // at nothing.
  QCOMPARE(symlink("clip.mp4", at("link-to-clip").c_str()), 0);
  QCOMPARE(symlink("folder", at("link-to-folder").c_str()), 0);
  QCOMPARE(symlink("missing.mp4", at("dangling").c_str()), 0);
  // A hard link is a second name for clip.mp4's inode, so it must count as the same file even
  // though neither path resolves to the other.
  QCOMPARE(link(at("clip.mp4").c_str(), at("hard.mp4").c_str()), 0);
}

void tst_FileHelpers::isExistingFile_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("expected");

  QTest::newRow("file") << QByteArray("clip.mp4") << true;
  QTest::newRow("folder does not count") << QByteArray("folder") << false;
  QTest::newRow("missing") << QByteArray("missing.mp4") << false;
  QTest::newRow("symlink to a file") << QByteArray("link-to-clip") << true;
  QTest::newRow("symlink to a folder") << QByteArray("link-to-folder") << false;
  QTest::newRow("symlink to nothing") << QByteArray("dangling") << false;
}

void tst_FileHelpers::isExistingFile() {
  QFETCH(QByteArray, name);
  QFETCH(bool, expected);
  QCOMPARE(IsExistingFile(at(name)), expected);
}

void tst_FileHelpers::sameFile_data() {
  QTest::addColumn<QByteArray>("other");
  QTest::addColumn<bool>("expected");

  QTest::newRow("same text") << QByteArray("clip.mp4") << true;
  QTest::newRow("through a folder and back") << QByteArray("folder/../clip.mp4") << true;
  QTest::newRow("doubled slash and dot") << QByteArray("./folder//..//clip.mp4") << true;
  QTest::newRow("symlink to the source") << QByteArray("link-to-clip") << true;
  QTest::newRow("hard link") << QByteArray("hard.mp4") << true;
  QTest::newRow("copy with the same bytes") << QByteArray("copy.mp4") << false;
  QTest::newRow("missing file") << QByteArray("missing.mp4") << false;
  QTest::newRow("folder") << QByteArray("folder") << false;
}

void tst_FileHelpers::sameFile() {
  QFETCH(QByteArray, other);
  QFETCH(bool, expected);
  // Both argument orders are checked, so the helper's answer must not depend on which path comes
  // first.
  QCOMPARE(SameFile(at(other), at("clip.mp4")), expected);
  QCOMPARE(SameFile(at("clip.mp4"), at(other)), expected);
}

void tst_FileHelpers::umaskFromStatus_data() {
  QTest::addColumn<QByteArray>("status");
  QTest::addColumn<int>("mask");

  const QByteArray head = "Name:\tvelmora\n";
  // The Umask value is read as octal: 0022 gives 022, which is 18 in decimal.
  QTest::newRow("as Linux prints it") << head + "Umask:\t0022\nState:\tR\n" << 022;
  QTest::newRow("a strict mask") << head + "Umask:\t0077\n" << 077;
  QTest::newRow("no mask at all") << head + "Umask:\t0000\n" << 0;
  QTest::newRow("first line, no line end") << QByteArray("Umask:\t027") << 027;
  // From here on every row expects 022, the mask the tests require whenever no usable Umask line
  // is found: missing, not at a line start, with non-octal digits, above 0777 or empty.
  QTest::newRow("a kernel that does not say: 022") << head + "State:\tR\n" << 022;
  QTest::newRow("not at a line's start") << head + "NoUmask:\t0077\n" << 022;
  QTest::newRow("not octal") << head + "Umask:\t0089\n" << 022;
  QTest::newRow("beyond the permission bits") << head + "Umask:\t01777\n" << 022;
  QTest::newRow("empty value") << head + "Umask:\t\n" << 022;
}

void tst_FileHelpers::umaskFromStatus() {
  QFETCH(QByteArray, status);
  QFETCH(int, mask);
  // Both sides are printed in base 8, so a failure reads as "22" against "77" rather than 18
  // against 63.
  QCOMPARE(QString::number(UmaskFromStatus(S(status)), 8), QString::number(mask, 8));
}

QTEST_GUILESS_MAIN(tst_FileHelpers)
#include "tst_filehelpers.moc"
