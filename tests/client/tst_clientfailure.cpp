// A run's failure as a value: each kind and the text the user reads of it.

#include <QtTest>

#include <csignal>

#include "client/ClientFailure.h"

using namespace velmora;
using Kind = ClientFailure::Kind;

// Registering ClientFailure as a metatype lets it serve as a QTest column type, so addColumn and
// QFETCH can carry it by value.
Q_DECLARE_METATYPE(velmora::ClientFailure)

namespace {

// A reaped client that exited normally with the given status.
ClientExit Exited(int status) {
  ClientExit e;
  e.known = true;
  e.exited = true;
  e.status = status;
  return e;
}

// A reaped client ended by a signal: only known and signal are set, and exited keeps whatever
// ClientExit starts with.
ClientExit Signalled(int signal) {
  ClientExit e;
  e.known = true;
  e.signal = signal;
  return e;
}

}  // namespace

class tst_ClientFailure : public QObject {
  Q_OBJECT

 private slots:
  void kindAndText_data();
  void kindAndText();
};

void tst_ClientFailure::kindAndText_data() {
  QTest::addColumn<ClientFailure>("failure");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  // The kind goes in as an int so the column needs no second metatype; kindAndText compares it the
  // same way.
  const auto row = [](const char* name, const ClientFailure& f, Kind kind, const char* text) {
    QTest::newRow(name) << f << static_cast<int>(kind) << QString::fromUtf8(text);
  };
  row("none", ClientFailure(), Kind::None, "");
  row("pipe of the check", ClientFailure::Step("00", '1'), Kind::Step, "001");
  row("read of the conversion", ClientFailure::Step("03", '4'), Kind::Step, "034");
  row("silent for the limit", ClientFailure::TimeLimit(), Kind::TimeLimit,
      "No answer from the client");
  row("last line", ClientFailure::Ended("Conversion failed!", Exited(1)), Kind::LastLine,
      "Conversion failed!");
  // The text alone never makes a time limit: callers decide by the kind.
  row("last line that reads like the limit",
      ClientFailure::Ended("No answer from the client", Exited(1)), Kind::LastLine,
      "No answer from the client");
  // With nothing printed, the outcome depends on the exit: status 1 gives Exit with a status
  // sentence, status 0 gives LastLine with empty text, and an unreaped default ClientExit gives
  // Exit with empty text.
  row("status, nothing printed", ClientFailure::Ended("", Exited(1)), Kind::Exit,
      "The client ended with status 1");
  row("status 0, nothing printed", ClientFailure::Ended("", Exited(0)), Kind::LastLine, "");
  row("not reaped, nothing printed", ClientFailure::Ended("", ClientExit{}), Kind::Exit, "");
  // A signal's text names the number and its description, and appends ": " plus the last line when
  // one was printed, as the next row shows.
  row("signal, nothing printed", ClientFailure::Ended("", Signalled(SIGSEGV)), Kind::Signal,
      "The client was ended by signal 11 (Segmentation fault)");
  row("signal before the last line", ClientFailure::Ended("frame= 162", Signalled(SIGXFSZ)),
      Kind::Signal, "The client was ended by signal 25 (File size limit exceeded): frame= 162");
  row("error marker", ClientFailure::ClientError("No such file"), Kind::ClientError,
      "No such file");
  row("write error", ClientFailure::WriteError("Error writing trailer: No space left on device"),
      Kind::WriteError, "Error writing trailer: No space left on device");
  row("no duration", ClientFailure::NoDuration(), Kind::NoDuration, "No duration!");
}

void tst_ClientFailure::kindAndText() {
  QFETCH(ClientFailure, failure);
  QFETCH(int, kind);
  QFETCH(QString, text);
  QCOMPARE(static_cast<int>(failure.kind()), kind);
  QCOMPARE(QString::fromStdString(failure.text()), text);
  // Every kind except None counts as failed, so each row also checks failed().
  QCOMPARE(failure.failed(), kind != static_cast<int>(Kind::None));
}

QTEST_GUILESS_MAIN(tst_ClientFailure)
#include "tst_clientfailure.moc"
