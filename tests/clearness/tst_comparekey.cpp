// The comparison key's states: what each event asks of the window.

#include <QtTest>

#include "clearness/CompareKey.h"

using velmora::CompareKey;
using Action = velmora::CompareKey::Action;

namespace {

// Each Action becomes a short token, so a whole run of answers compares as one string. "?" is
// returned only for a value outside the four cases listed.
const char* Name(Action a) {
  switch (a) {
    case Action::None:
      return "-";
    case Action::FetchStart:
      return "fetch";
    case Action::ShowStart:
      return "start";
    case Action::RestoreAdjusted:
      return "adjusted";
  }
  return "?";
}

// Feeds the events ("press release lost ready new") and lists the answers.
QString Run(CompareKey& key, const QString& events) {
  QStringList answers;
  // The event words are split on single spaces, with empty pieces skipped. A word that matches no
  // event adds no answer, so the answers line up with the known events only.
  for (const QString& e : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (e == "press") answers << Name(key.press());
    if (e == "release") answers << Name(key.release());
    if (e == "lost") answers << Name(key.focusLost());
    if (e == "ready") answers << Name(key.startReady());
    // adjustedShown returns nothing, so "-" is added by hand to keep one answer per event.
    if (e == "new") {
      key.adjustedShown();
      answers << "-";
    }
  }
  return answers.join(QLatin1Char(' '));
}

}  // namespace

class tst_CompareKey : public QObject {
  Q_OBJECT

 private slots:
  void answers_data();
  void answers();
};

void tst_CompareKey::answers_data() {
  QTest::addColumn<QString>("events");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<bool>("held");
  QTest::addColumn<bool>("showingStart");

  // Released while the start picture is shown: the window is asked to put the adjusted picture
  // back, and both flags end false.
  QTest::newRow("held, shown, let go") << "press ready release"
                                       << "fetch start adjusted" << false << false;
  // A second press while held, as key repeat gives it, is answered with None and leaves the key
  // held.
  QTest::newRow("the same press seen twice") << "press press ready"
                                             << "fetch - start" << true << true;
  // Let go before the start picture was ready: by then there is nothing to show, so "ready" is
  // answered with None.
  QTest::newRow("let go while it was fetched") << "press release ready"
                                               << "fetch - -" << false << false;
  QTest::newRow("focus lost while shown lets go") << "press ready lost"
                                                  << "fetch start adjusted" << false << false;
  QTest::newRow("its release elsewhere, then back and held again")
      << "press ready lost release press ready release"
      << "fetch start adjusted - fetch start adjusted" << false << false;
  QTest::newRow("focus lost while it was fetched") << "press lost ready"
                                                   << "fetch - -" << false << false;
  QTest::newRow("focus lost with the key up") << "lost release"
                                              << "- -" << false << false;
  QTest::newRow("a new adjusted frame while held: nothing to put back")
      << "press ready new release"
      << "fetch start - -" << false << false;
  // No "ready" ever comes, so the key stays held while showingStart stays false.
  QTest::newRow("a fetch that failed: held until let go") << "press press"
                                                          << "fetch -" << true << false;
}

void tst_CompareKey::answers() {
  QFETCH(QString, events);
  QFETCH(QString, expected);
  QFETCH(bool, held);
  QFETCH(bool, showingStart);
  // A fresh key for each row, so no state carries over from one row to the next.
  CompareKey key;
  QCOMPARE(Run(key, events), expected);
  QCOMPARE(key.held(), held);
  QCOMPARE(key.showingStart(), showingStart);
}

QTEST_APPLESS_MAIN(tst_CompareKey)

#include "tst_comparekey.moc"
