#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora {

class Session;

// The conversion dialog: runs the session's conversion, shows its progress,
// forwards Pause and Cancel, reports the outcome. The run and its state are
// the session's (ConversionJob); the dialog keeps none of them.
class Tprogress : public QDialog {
  Q_OBJECT

 public:
  Tprogress(Session& session, QWidget* owner);

  // Empties the label and the gauge before the dialog is shown.
  void clearProgress();
  // Where the conversions read the wall time, in seconds from any fixed
  // start (the session's clock); tests give a clock of their own.
  void setClock(std::function<double()> secondsNow);

  void FormShow();
  void timer_doTimer();
  void Button1Click();
  void timer_deletetrfTimer();
  // Pause stops the client and the clock of the time left; Resume goes on.
  void btn_pauseClick();

 signals:
  // A run succeeded: the owner shows the completion message once the dialog
  // has gone.
  void succeeded();

 public:
  QLabel* Label1;
  QLabel* label_estimate;  // the total, the speed and the time left
  QProgressBar* Gauge1;
  QPushButton* Button1;
  QPushButton* btn_pause;  // "Pause" / "Resume", beside Cancel
  QTimer* timer_do;
  QTimer* timer_deletetrf;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Label1 as wide as its text, the time left in the rest of the row: two
  // boxes side by side, never one over the other.
  void layoutTimeRow();

  Session& m_session;
};

}  // namespace velmora
