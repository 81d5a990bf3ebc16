// What a screen reader meets in the three windows: every control has a
// name and a role, and no two controls share a place on the screen.

#include <QtTest>

#include <QAccessible>
#include <QProgressBar>
#include <QPushButton>

#include "app/Application.h"
#include "support/MainFixture.h"
#include "support/WidgetChecks.h"
#include "ui/FormSupport.h"

using namespace velmora;
using velmora::test::MainFixture;
using velmora::test::PrintCommand;

namespace {

struct Control {
  QString path;  // object names from the window down, for the messages
  QAccessible::Role role;
  QString name;
  QRect box;  // on the screen
};

// The roles of what a user reads or works: each needs a name.
bool IsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::Slider:
    case QAccessible::EditableText:
    case QAccessible::ProgressBar:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::Grouping:
      return true;
    default:
      return false;
  }
}

void Walk(QAccessibleInterface* node, const QString& path, QList<Control>& found) {
  if (node == nullptr || node->state().invisible) return;
  const QObject* object = node->object();
  const QString here =
      path + QLatin1Char('/') +
      (object != nullptr && !object->objectName().isEmpty() ? object->objectName()
                                                            : QString::number(node->role()));
  if (IsControl(node->role()))
    found << Control{here, node->role(), node->text(QAccessible::Name), node->rect()};
  for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), here, found);
}

QList<Control> ControlsOf(QWidget& window) {
  QList<Control> found;
  Walk(QAccessible::queryAccessibleInterface(&window), window.objectName(), found);
  return found;
}

// Fails the test for a control without a name, and for two controls whose
// boxes overlap where neither holds the other (a group holds its options).
void CheckControls(const QList<Control>& controls, const QStringList& expected) {
  QStringList seen;
  for (const Control& c : controls) {
    seen << c.path.section(QLatin1Char('/'), -1);
    QVERIFY2(!c.name.trimmed().isEmpty(), qPrintable(c.path + QStringLiteral(" has no name")));
    QVERIFY2(c.role != QAccessible::NoRole, qPrintable(c.path));
  }
  for (const QString& name : expected)
    QVERIFY2(seen.contains(name), qPrintable(name + QStringLiteral(" is not in the tree: ") +
                                             seen.join(QLatin1Char(' '))));
  for (qsizetype i = 0; i < controls.size(); ++i) {
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      const Control& a = controls[i];
      const Control& b = controls[j];
      if (b.path.startsWith(a.path + QLatin1Char('/')) ||
          a.path.startsWith(b.path + QLatin1Char('/')))
        continue;
      const QRect both = a.box.intersected(b.box);
      QVERIFY2(both.isEmpty(), qPrintable(QStringLiteral("%1 and %2 overlap").arg(a.path, b.path)));
    }
  }
}

}  // namespace

class tst_Accessibility : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Velmora")); }
  void cleanup() { velmora::test::VerifyNoWindowLeft(); }
  void mainWindow();
  void progressDialogWhileItRuns();
  void aboutBox();
};

void tst_Accessibility::mainWindow() {
  MainFixture f;
  f.main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.main()));
  // A long name: the loaded file's label reaches across the one-pixel edit box.
  f.loadWithFake(f.makeFile(QString(60, QLatin1Char('n')) + QStringLiteral(".mp4")));
  CheckControls(ControlsOf(f.main()),
                {"btn_load", "label_loadedfile", "ImageEnView1", "slider", "ch_contrast",
                 "ch_brightness", "ch_saturation", "ch_gamma", "ch_red", "ch_green", "ch_blue",
                 "ck_sharpen", "Button2", "btn_clear", "Label2", "GroupBox1"});
  // The edit box only holds the probe's output for the program.
  const QAccessibleInterface* edit =
      QAccessible::queryAccessibleInterface(f.control<QWidget>("edit1"));
  QVERIFY(edit != nullptr && edit->state().invisible);
}

void tst_Accessibility::progressDialogWhileItRuns() {
  MainFixture f;
  Tprogress& p = f.progress();
  f.loadWithFake(f.makeFile("clip.mp4"), "00:03:00.00");
  f.client.setScript(
      PrintCommand("frame=5 size=256kB time=00:01:23.45 bitrate=1048.6kbits/s speed=2.5x\r") +
      "hang\n");
  f.dialogs.saveAnswers.enqueue(f.files.path() + QStringLiteral("/out.mp4"));
  QList<Control> controls;
  QTimer look;
  connect(&look, &QTimer::timeout, [&] {
    if (p.Gauge1->value() == 0) return;
    look.stop();
    controls = ControlsOf(p);
    p.Button1->click();
  });
  look.start(10);
  // Ends a run whose gauge never moves, so that the test fails instead of
  // hanging until ctest gives up; never reached otherwise.
  bool gaveUp = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, [&] {
    gaveUp = true;
    p.Button1->click();
  });
  watchdog.start(120000);
  f.control<QPushButton>("btn_clear")->click();
  QVERIFY2(!gaveUp, "the gauge never moved");
  CheckControls(controls, {"Label1", "label_estimate", "Gauge1", "Button1", "btn_pause"});
}

void tst_Accessibility::aboutBox() {
  MainFixture f;
  f.about().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.about()));
  CheckControls(ControlsOf(f.about()), {"ProductName", "Version", "Copyright", "OKButton"});
  f.about().close();
}

int main(int argc, char** argv) {
  velmora::Application app(argc, argv);
  velmora::LoadResources();
  tst_Accessibility test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
