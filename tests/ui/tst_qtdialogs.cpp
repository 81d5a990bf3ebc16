// The Qt side of the dialog seam: message and question boxes show the text
// exactly as the program wrote it, never as markup, and a lone carriage
// return in it as a line break, whatever the style.

#include <QtTest>

#include <optional>

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTextEdit>

#include "support/EnvScope.h"
#include "support/WidgetChecks.h"
#include "ui/ErrorReport.h"
#include "ui/QtDialogs.h"

using namespace velmora;

namespace {

// What ReadBox reads from a message box before closing it. Every field keeps its default if no box
// was found.
struct Shown {
  QString text;
  // Whole lines only: the label's hint height divided by the line spacing, cut down. Margins
  // smaller than one line do not add a line.
  int lineHeights = 0;  // the label's height in lines
  Qt::TextFormat format = Qt::AutoText;
  QString spoken;  // what a screen reader gets for the label
};

// Runs `ask` and reads the box it opens, then dismisses it.
template <class Ask>
Shown ReadBox(Ask ask) {
  Shown shown;
  // A zero-time timer fires inside the modal loop that ask() starts, so the box already exists
  // when this runs. If no modal box is found the lambda returns early, the Shown stays empty, and
  // the caller's comparisons fail.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown.text = box->text();
    shown.format = box->textFormat();
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label != nullptr) {
      shown.lineHeights = label->sizeHint().height() / label->fontMetrics().lineSpacing();
      if (QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label))
        shown.spoken = reader->text(QAccessible::Name);
    }
    // Rejecting the box ends its modal loop, so ask() and ReadBox return.
    box->reject();
  });
  ask();
  return shown;
}

}  // namespace

class tst_QtDialogs : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { velmora::test::VerifyNoWindowLeft(); }
  void carriageReturnBreaksTheShownLine_data();
  void carriageReturnBreaksTheShownLine();
  void namesAreShownAsWritten_data();
  void namesAreShownAsWritten();
  void reportOffersTheDetails();
  void fileDialogsStartInTheGivenFolder();
  void openUrlHearsTheDesktopsOpener_data();
  void openUrlHearsTheDesktopsOpener();
};

void tst_QtDialogs::carriageReturnBreaksTheShownLine_data() {
  QTest::addColumn<bool>("question");
  QTest::addColumn<QString>("style");
  // Fusion makes message text selectable by itself; Windows does not.
  for (const char* style : {"Fusion", "Windows"}) {
    QTest::addRow("message, %s", style) << false << style;
    QTest::addRow("question, %s", style) << true << style;
  }
}

void tst_QtDialogs::carriageReturnBreaksTheShownLine() {
  QFETCH(bool, question);
  QFETCH(QString, style);
  // Styles are looked up by name, and a platform may lack one. The row is skipped, not failed.
  QStyle* chosen = QStyleFactory::create(style);
  if (chosen == nullptr) QSKIP("style not available");
  // The style is set for the whole application, so it stays set for the rows that follow.
  QApplication::setStyle(chosen);
  QtDialogs dialogs;
  const auto show = [&](const QString& text) {
    return ReadBox([&] {
      if (question)
        dialogs.confirm(nullptr, text);
      else
        dialogs.message(nullptr, text, QStringLiteral("Error!"), MessageIcon::Error);
    });
  };
  // The lone \r must break the shown line while the text stays exactly as given.
  const QString withReturn = QStringLiteral("### /v/clip.mp4 ### \rConversion failed!");
  const Shown broken = show(withReturn);
  QCOMPARE(broken.text, withReturn);
  QCOMPARE(broken.lineHeights, 2);
  // The same text with a space: one line, so the return made the break.
  QCOMPARE(show(QString(withReturn).replace(QLatin1Char('\r'), QLatin1Char(' '))).lineHeights, 1);
}

void tst_QtDialogs::namesAreShownAsWritten_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("name");
  // As markup, these would bold the rest and hide the question after the
  // comment's start, load a picture from the working folder, and show "&".
  for (const char* box : {"message", "report", "question", "error report"}) {
    // Each of the four boxes gets each of the three names, twelve rows in all.
    QTest::addRow("%s, bold and a comment", box) << box << "<b>keep<!--.mp4";
    QTest::addRow("%s, a picture", box) << box << "<img src=red.png>.mp4";
    QTest::addRow("%s, an entity", box) << box << "<i>Tom &amp; Jerry</i>.mp4";
  }
}

void tst_QtDialogs::namesAreShownAsWritten() {
  QFETCH(QString, box);
  QFETCH(QString, name);
  QtDialogs dialogs;
  // The \r between the two sentences must still make two lines in every kind of box.
  const QString text = QStringLiteral("/v/") + name + QStringLiteral(" already exists.\rGo on?");
  const Shown shown = ReadBox([&] {
    if (box == QLatin1String("message"))
      dialogs.message(nullptr, text, QStringLiteral("Error!"), MessageIcon::Error);
    else if (box == QLatin1String("report"))
      dialogs.report(nullptr, text, QStringLiteral("Error!"), MessageIcon::Error,
                     QStringLiteral("details"));
    else if (box == QLatin1String("question"))
      dialogs.confirm(nullptr, text);
    else
      ReportError(text);  // the default error report, through the seam in use
  });
  QCOMPARE(shown.text, text);
  // A screen reader must get the same literal text as the one shown.
  QCOMPARE(shown.spoken, text);
  QCOMPARE(shown.lineHeights, 2);  // the return still breaks the line
  // Plain text format is what keeps the markup in the names from being read as markup.
  QCOMPARE(shown.format, Qt::PlainText);
}

void tst_QtDialogs::reportOffersTheDetails() {
  QtDialogs dialogs;
  // Two cases: details given, and none. The details button and the selectable text must appear
  // only in the first.
  for (const QString& details :
       {QStringLiteral("The client's command line:\nffmpeg -i 'a b'"), QString()}) {
    QString text, detailed;
    bool detailsButton = false, selectable = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      text = box->text();
      icon = box->icon();
      detailed = box->detailedText();
      // The details toggle is the only button expected in the action role, so finding one means
      // details are offered.
      for (const QAbstractButton* b : box->buttons())
        detailsButton = detailsButton ||
                        box->buttonRole(const_cast<QAbstractButton*>(b)) == QMessageBox::ActionRole;
      // The details are shown in a text edit that is read-only but selectable by keyboard.
      if (const auto* edit = box->findChild<QTextEdit*>())
        selectable =
            edit->isReadOnly() && (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
      box->reject();
    });
    // An empty caption is passed. The icon must still come out as Critical for MessageIcon::Error.
    dialogs.report(nullptr, QStringLiteral("Preview error! 022"), QString(), MessageIcon::Error,
                   details);
    QCOMPARE(text, QStringLiteral("Preview error! 022"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(detailed, details);
    QCOMPARE(detailsButton, !details.isEmpty());  // Qt's "Show Details..."
    QCOMPARE(selectable, !details.isEmpty());
  }
}

void tst_QtDialogs::fileDialogsStartInTheGivenFolder() {
  QTemporaryDir folder;
  QtDialogs dialogs;
  // The open dialog and the save dialog are both tried. Each is rejected, so neither gives a file.
  for (const bool save : {false, true}) {
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      shown = dialog->directory().absolutePath();
      dialog->reject();
    });
    FileDialogState state;
    // The filter comes in the program's own form, with parts split by "|".
    state.filter = QStringLiteral("Video Files|*.MP4;|");
    state.folder = folder.path();
    QVERIFY(!(save ? dialogs.saveFile(nullptr, state) : dialogs.openFile(nullptr, state)));
    QCOMPARE(shown, folder.path());
  }
}

void tst_QtDialogs::openUrlHearsTheDesktopsOpener_data() {
  QTest::addColumn<QByteArray>("ending");  // how the stand-in opener ends; none: not there
  QTest::addColumn<bool>("opened");
  QTest::newRow("opened") << QByteArray("exit 0") << true;
  QTest::newRow("no browser there") << QByteArray("exit 3") << false;
  QTest::newRow("killed") << QByteArray("kill -9 $$") << false;
  QTest::newRow("no opener installed") << QByteArray() << false;
}

void tst_QtDialogs::openUrlHearsTheDesktopsOpener() {
  QFETCH(QByteArray, ending);
  QFETCH(bool, opened);
  QTemporaryDir bin;
  const QString heard = bin.path() + QStringLiteral("/heard");
  if (!ending.isEmpty()) {
    // A shell script named xdg-open writes its first argument to the file `heard`, then ends as
    // the row says. No script is written for the row without an opener.
    QFile opener(bin.path() + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + heard.toUtf8() + "'\n" + ending + "\n");
    opener.close();
    // Without the owner's execute bit, the PATH lookup would not run the script.
    QVERIFY(opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner));
  }
  // PATH is only the temporary folder for the rest of this test, so a lookup of xdg-open finds
  // only the script, or nothing at all.
  const test::EnvScope path("PATH", bin.path().toUtf8().constData());
  QtDialogs dialogs;
  std::optional<bool> answer;
  const QUrl page = QUrl::fromLocalFile(QStringLiteral("/opt/velmora/help/index page.html"));
  // The answer arrives later through the callback. QTRY_VERIFY keeps pumping events until it
  // arrives, or times out.
  dialogs.openUrl(page, [&](bool result) { answer = result; });
  QTRY_VERIFY(answer.has_value());
  QCOMPARE(*answer, opened);
  if (ending.isEmpty()) return;
  QFile args(heard);
  QVERIFY(args.open(QIODevice::ReadOnly));
  // The space in the page's name must reach the opener inside one argument. Read back as a URL, it
  // equals the page that was asked for.
  QCOMPARE(QUrl(QString::fromUtf8(args.readAll())), page);
}

QTEST_MAIN(tst_QtDialogs)
#include "tst_qtdialogs.moc"
