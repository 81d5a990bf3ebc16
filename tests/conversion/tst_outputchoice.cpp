// What Clear makes of the loaded file and of the chosen output, before any
// dialog or message.

#include <QtTest>

#include <unistd.h>

#include "conversion/OutputChoice.h"

using namespace velmora;

// Checks the verdicts of JudgeSource and JudgeTarget against real files in a fresh temporary
// folder. Each test row builds its own Folder, turns a name from the row into a full path inside
// it and compares the verdict, so rows share no files. Both verdict enums are registered here so
// the data tables can carry them as columns.
Q_DECLARE_METATYPE(velmora::SourceVerdict)
Q_DECLARE_METATYPE(velmora::TargetVerdict)

namespace {

// A folder with source.mp4, other.mp4, a link to the source and a subfolder.
class Folder {
 public:
  // Each file gets one byte; a failed open is passed over, and that row would then see the file as
  // absent.
  Folder() {
    for (const char* name : {"source.mp4", "other.mp4"}) {
      QFile f(path(name));
      if (f.open(QIODevice::WriteOnly)) f.write("x");
    }
    QDir(m_dir.path()).mkdir("sub");
    // The link target is relative, so it resolves to the source beside the link inside the same
    // folder.
    symlink("source.mp4", path("link.mp4").toUtf8().constData());
  }
  QString path(const QString& name) const { return m_dir.path() + "/" + name; }

 private:
  // Removed with all its contents when the Folder goes out of scope at the end of each row.
  QTemporaryDir m_dir;
};

}  // namespace

class tst_OutputChoice : public QObject {
  Q_OBJECT

 private slots:
  void source_data();
  void source();
  void target_data();
  void target();
};

void tst_OutputChoice::source_data() {
  QTest::addColumn<QString>("name");  // empty: nothing loaded
  QTest::addColumn<SourceVerdict>("verdict");
  QTest::newRow("nothing loaded") << QString() << SourceVerdict::NotLoaded;
  QTest::newRow("gone since the load") << "gone.mp4" << SourceVerdict::Missing;
  // The entry exists, yet a directory must still come out as Missing.
  QTest::newRow("a folder is no source") << "sub" << SourceVerdict::Missing;
  QTest::newRow("there") << "source.mp4" << SourceVerdict::Ready;
}

void tst_OutputChoice::source() {
  QFETCH(QString, name);
  QFETCH(SourceVerdict, verdict);
  const Folder folder;
  // An empty name must stay empty: folder.path("") would give the folder path plus a slash, which
  // names an existing directory.
  const std::string source = name.isEmpty() ? std::string() : folder.path(name).toStdString();
  QCOMPARE(JudgeSource(source), verdict);
}

void tst_OutputChoice::target_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<TargetVerdict>("verdict");
  QTest::newRow("new file") << "new.mkv" << TargetVerdict::New;
  QTest::newRow("existing file") << "other.mp4" << TargetVerdict::Replaces;
  QTest::newRow("the source") << "source.mp4" << TargetVerdict::SameAsSource;
  // This row and the next expect SameAsSource, so the comparison must see through ".." and through
  // the link, not just match the text.
  QTest::newRow("the source through ..") << "sub/../source.mp4" << TargetVerdict::SameAsSource;
  QTest::newRow("a link to the source") << "link.mp4" << TargetVerdict::SameAsSource;
  QTest::newRow("a name the dialog could not carry")
      << QString::fromUtf8("new\xEF\xBF\xBD.mkv") << TargetVerdict::NameLost;
}

void tst_OutputChoice::target() {
  QFETCH(QString, name);
  QFETCH(TargetVerdict, verdict);
  const Folder folder;
  // Every row judges its target against the folder's source.mp4.
  QCOMPARE(JudgeTarget(folder.path(name).toStdString(), folder.path("source.mp4").toStdString()),
           verdict);
}

QTEST_GUILESS_MAIN(tst_OutputChoice)
#include "tst_outputchoice.moc"
