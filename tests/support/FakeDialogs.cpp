/*
 * Stands in for the dialog seam. The constructor installs the object through SetDialogs and the
 * destructor clears it. Each call records its arguments in a public list, runs the optional hook,
 * then answers from the matching queue.
 */
#include "FakeDialogs.h"

namespace velmora::test {

FakeDialogs::FakeDialogs() {
  SetDialogs(this);
}

FakeDialogs::~FakeDialogs() {
  SetDialogs(nullptr);
}

void FakeDialogs::message(QWidget* owner, const QString& text, const QString& caption,
                          MessageIcon icon) {
  // hadOwner records whether an owner was passed, because the QPointer becomes null once that
  // widget is destroyed.
  Message m{owner, owner != nullptr, text, caption, icon, QString()};
  messages << m;
  if (onMessage) onMessage(m);
}

void FakeDialogs::report(QWidget* owner, const QString& text, const QString& caption,
                         MessageIcon icon, const QString& details) {
  Message m{owner, owner != nullptr, text, caption, icon, details};
  messages << m;
  if (onMessage) onMessage(m);
}

bool FakeDialogs::confirm(QWidget* owner, const QString& text) {
  questions << Question{owner, text};
  // The && short-circuits, so an empty queue answers No and nothing is dequeued.
  return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
}

bool FakeDialogs::openFile(QWidget*, FileDialogState& state) {
  openDialogs << state;
  if (onFileDialog) onFileDialog(state);
  // An empty queue and a queued empty string both mean Cancel, and then state.fileName is left as
  // it was.
  const QString answer = openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
  if (answer.isEmpty()) return false;
  state.fileName = answer;
  return true;
}

bool FakeDialogs::saveFile(QWidget*, FileDialogState& state) {
  saveDialogs << state;
  if (onFileDialog) onFileDialog(state);
  const QString answer = saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
  if (answer.isEmpty()) return false;
  state.fileName = answer;
  return true;
}

void FakeDialogs::openUrl(const QUrl& url, std::function<void(bool opened)> done) {
  openedUrls << url;
  if (done) done(urlsOpen);
}

}  // namespace velmora::test
