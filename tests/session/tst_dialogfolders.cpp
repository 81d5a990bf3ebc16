// Where the file dialogs start once the user has chosen: the folders the
// user last worked in.

#include <QtTest>

#include <string>

#include "session/DialogFolders.h"

using namespace velmora;

class tst_DialogFolders : public QObject {
  Q_OBJECT

 private slots:
  void foldersFollowTheUsersChoices();
};

void tst_DialogFolders::foldersFollowTheUsersChoices() {
  DialogFolders folders;
  QCOMPARE(folders.openFolder("/home/ann/Videos"), std::string("/home/ann/Videos"));
  QCOMPARE(folders.saveFolder("/media/disk/clip.mp4"), std::string("/media/disk"));
  folders.chosenToOpen("/media/disk/clip.mp4");
  QCOMPARE(folders.openFolder("/home/ann/Videos"), std::string("/media/disk"));
  // Opening elsewhere does not move the save dialog, which follows the source
  // until the user saves somewhere.
  QCOMPARE(folders.saveFolder("/tmp/other.mkv"), std::string("/tmp"));
  folders.chosenToSave("/home/ann/out/clip.mkv");
  QCOMPARE(folders.saveFolder("/media/disk/clip.mp4"), std::string("/home/ann/out"));
  QCOMPARE(folders.openFolder("/home/ann/Videos"), std::string("/media/disk"));
  // A file in the root folder, and a name without a folder, which changes nothing.
  folders.chosenToOpen("/clip.mp4");
  QCOMPARE(folders.openFolder("/x"), std::string("/"));
  folders.chosenToOpen("clip.mp4");
  QCOMPARE(folders.openFolder("/x"), std::string("/"));
}

QTEST_APPLESS_MAIN(tst_DialogFolders)

#include "tst_dialogfolders.moc"
