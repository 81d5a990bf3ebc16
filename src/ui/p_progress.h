#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "client/ClientControl.h"
#include "conversion/LeftoverFile.h"
#include "conversion/PausedTime.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora {

class ConversionHost;

// The conversion dialog: runs the client on the whole video, follows its
// progress lines, lets the user cancel, reports the outcome.
class Tprogress : public QDialog {
  Q_OBJECT

 public:
  Tprogress(ConversionHost& host, QWidget* owner);
  ~Tprogress() override;

  // Empties the label and the gauge before the dialog is shown.
  void clearProgress();
  // Where the run's wall time is read, in seconds from any fixed start;
  // tests give a clock of their own.
  void setClock(std::function<double()> secondsNow);

  void FormShow();
  void timer_doTimer();
  void Button1Click();
  void timer_deletetrfTimer();
  // Pause stops the client and the clock of the time left; Resume goes on.
  void btn_pauseClick();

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

  ConversionHost& m_host;
  bool m_startPending = false;  // shown, its run not begun yet
  bool m_inRun = false;         // from the run's start until the dialog has closed after it
  bool m_running = false;       // the client works
  std::function<double()> m_clock;
  ClientControl m_control;  // the conversion's client while it runs
  PausedTime m_pausedTime;
  std::optional<LeftoverFile> m_leftover;  // "qtrn.trf" beside the last run's output
};

}  // namespace velmora
