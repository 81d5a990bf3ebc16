#include "QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>
#include <QUrl>

namespace velmora {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The boxes show file names, paths and what the client printed, so their text
// is never read as markup: a name holding "<b>", "<img src=...>" or "<!--"
// would otherwise format the box, load a picture or hide the question, and a
// screen reader would read what is left of it.
//
// A lone carriage return separates lines in the program's messages. The box's
// label draws it as a line break only when it lays its text out as a
// document, as it does for selectable text (most styles' default); otherwise
// as a space. The text itself stays as the program wrote it.
void ShowTextAsWritten(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(box.textInteractionFlags() | Qt::TextSelectableByMouse);
}

bool RunFileDialog(QWidget* owner, FileDialogState& state, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // The program asks about replacing a file itself.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = QtNameFilters(state.filter);
  dialog.setNameFilters(filters);
  if (state.filterIndex > 0 && state.filterIndex <= filters.size())
    dialog.selectNameFilter(filters.at(state.filterIndex - 1));
  dialog.setDefaultSuffix(state.defaultExt);
  if (!state.folder.isEmpty()) dialog.setDirectory(state.folder);
  if (!state.fileName.isEmpty()) dialog.selectFile(state.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  state.fileName = dialog.selectedFiles().constFirst();
  state.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

}  // namespace

QStringList QtNameFilters(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      patterns << p;
      if (p.toLower() != p) patterns << p.toLower();
    }
    result << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                  QLatin1Char(')');
  }
  return result;
}

void QtDialogs::message(QWidget* owner, const QString& text, const QString& caption,
                        MessageIcon icon) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
  ShowTextAsWritten(box);
  box.exec();
}

void QtDialogs::report(QWidget* owner, const QString& text, const QString& caption,
                       MessageIcon icon, const QString& details) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
  ShowTextAsWritten(box);
  // Qt's "Show Details..." button; the text shows in a read-only box.
  box.setDetailedText(details);
  // Keyboard users select and copy it too, not only the mouse.
  if (auto* shown = box.findChild<QTextEdit*>())
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

bool QtDialogs::confirm(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                  QMessageBox::Yes | QMessageBox::No, owner);
  ShowTextAsWritten(box);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::openFile(QWidget* owner, FileDialogState& state) {
  return RunFileDialog(owner, state, QFileDialog::AcceptOpen);
}

bool QtDialogs::saveFile(QWidget* owner, FileDialogState& state) {
  return RunFileDialog(owner, state, QFileDialog::AcceptSave);
}

void QtDialogs::openUrl(const QUrl& url, std::function<void(bool opened)> done) {
  const auto report = [done](bool opened) {
    if (done) done(opened);
  };
  // The desktop's opener tells by its exit status whether anything opened
  // the address (it fails when no browser is there); QDesktopServices only
  // says whether it could be started.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    report(false);
    return;
  }
  // No parent and no pipes: the opener may run as long as the browser it
  // starts, and must neither be killed with this program nor write to it.
  auto* process = new QProcess;
  process->setProgram(opener);
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [process, report](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     report(status == QProcess::NormalExit && code == 0);
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, report](QProcess::ProcessError error) {
                     // Other errors are followed by finished().
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     report(false);
                   });
  process->start();
}

Dialogs& DefaultDialogs() {
  static QtDialogs qt;
  return qt;
}

}  // namespace velmora
