#include "p_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

#include "session/Session.h"
#include "ui/Dialogs.h"
#include "ui/ErrorReport.h"
#include "ui/FormSupport.h"
#include "ui/Notifier.h"

namespace velmora {

Tprogress::Tprogress(Session& session, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session) {
  setObjectName(QStringLiteral("progress"));
  setWindowTitle(QString());
  setModal(true);
  setFixedSize(343, 88);
  setFont(VerdanaPixels(11));

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(11, 5, 320, 16);

  // Beside Label1 on the same row; right-aligned, it ends where the gauge ends.
  label_estimate = new QLabel(this);
  label_estimate->setObjectName(QStringLiteral("label_estimate"));
  label_estimate->setGeometry(11, 5, 324, 16);
  label_estimate->setAccessibleDescription(QStringLiteral("Length, speed and time left"));
  label_estimate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_estimate->setTextFormat(Qt::PlainText);
  // A size smaller, so that both texts fit the row even at hours of video.
  label_estimate->setFont(VerdanaPixels(10));

  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(10, 25, 325, 19);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setTextVisible(true);
  Gauge1->setFormat(QStringLiteral("%p%"));
  Gauge1->setAlignment(Qt::AlignCenter);
  Gauge1->setAccessibleName(QStringLiteral("Progress"));
  Gauge1->setStyleSheet(
      QStringLiteral("QProgressBar { border: 1px solid #808080; "
                     "background: palette(base); color: palette(text); }"
                     "QProgressBar::chunk { background-color: #00b000; }"));

  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(135, 55, 77, 26);
  Button1->setAutoDefault(false);

  btn_pause = new QPushButton(QStringLiteral("Pause"), this);
  btn_pause->setObjectName(QStringLiteral("btn_pause"));
  btn_pause->setGeometry(218, 55, 77, 26);
  btn_pause->setAutoDefault(false);
  layoutTimeRow();

  timer_do = new QTimer(this);
  timer_do->setObjectName(QStringLiteral("timer_do"));
  timer_do->setInterval(2);
  timer_deletetrf = new QTimer(this);
  timer_deletetrf->setObjectName(QStringLiteral("timer_deletetrf"));
  timer_deletetrf->setInterval(1);

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
  connect(btn_pause, &QPushButton::clicked, this, [this] { Guarded([&] { btn_pauseClick(); }); });
  connect(timer_do, &QTimer::timeout, this, [this] { Guarded([&] { timer_doTimer(); }); });
  connect(timer_deletetrf, &QTimer::timeout, this,
          [this] { Guarded([&] { timer_deletetrfTimer(); }); });
}

void Tprogress::clearProgress() {
  Label1->setText(QString());
  label_estimate->setText(QString());
  Gauge1->setValue(0);
  btn_pause->setText(QStringLiteral("Pause"));
  layoutTimeRow();
}

void Tprogress::layoutTimeRow() {
  constexpr int kLeft = 11, kTop = 5, kHeight = 16, kGap = 4;
  const int rowEnd = Gauge1->geometry().right() + 1;
  const int textWidth = Label1->fontMetrics().horizontalAdvance(Label1->text()) + 2;
  const int labelWidth = std::clamp(textWidth, 1, rowEnd - kLeft - kGap - 1);
  Label1->setGeometry(kLeft, kTop, labelWidth, kHeight);
  const int estimateLeft = kLeft + labelWidth + kGap;
  label_estimate->setGeometry(estimateLeft, kTop, rowEnd - estimateLeft, kHeight);
}

void Tprogress::btn_pauseClick() {
  ConversionJob* job = m_session.conversion();
  if (job == nullptr) return;
  if (job->paused()) {
    job->resume();
    btn_pause->setText(QStringLiteral("Pause"));
    return;
  }
  if (!job->pause()) return;
  btn_pause->setText(QStringLiteral("Resume"));
}

void Tprogress::setClock(std::function<double()> secondsNow) {
  m_session.setClock(std::move(secondsNow));
}

void Tprogress::showEvent(QShowEvent* event) {
  // Only the first showing of a conversion starts it: a restore after
  // minimising (or any show while the start is pending or the run under
  // way) is no new request.
  const ConversionJob* job = m_session.conversion();
  if (timer_do->isActive() || job == nullptr || job->begun()) {
    QDialog::showEvent(event);
    return;
  }
  CentreOnScreen(*this);
  QDialog::showEvent(event);
  FormShow();
}

void Tprogress::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Closed before its run began: the next showing starts it.
  if (!event->spontaneous()) timer_do->stop();
}

void Tprogress::FormShow() {
  timer_do->start();
}

void Tprogress::keyPressEvent(QKeyEvent* event) {
  // Esc presses Cancel.
  if (event->key() == Qt::Key_Escape) {
    Button1->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Tprogress::closeEvent(QCloseEvent* event) {
  // Closing the dialog while the client works is a cancel.
  const ConversionJob* job = m_session.conversion();
  if (job != nullptr && job->running()) m_session.requestCancel();
  QDialog::closeEvent(event);
}

void Tprogress::Button1Click() {
  m_session.requestCancel();
  close();
}

void Tprogress::timer_doTimer() {
  timer_do->stop();
  // The run's waits and its message boxes handle events; nothing met there
  // may start another run.
  ConversionJob* job = m_session.conversion();
  if (job == nullptr || job->begun()) return;
  ConversionView view;
  view.estimate = [this](const std::string& estimate) {
    label_estimate->setText(FromBytes(estimate));
    layoutTimeRow();
  };
  view.progress = [this](const ProgressReading& reading) {
    if (reading.gauge) Gauge1->setValue(*reading.gauge);
    Label1->setText(FromBytes(reading.label));
  };
  view.completed = [this] { Gauge1->setValue(100); };
  const ConversionEnd end = job->run(view);
  // The runner has continued a paused client before it ended it.
  btn_pause->setText(QStringLiteral("Pause"));

  // The end of every run, also when an error passes through.
  if (!end.cancelled) {
    // Asked before any message box takes the focus.
    if (const auto notice = end.notice(QApplication::activeWindow() != nullptr))
      notifier().notify(FromBytes(notice->summary), FromBytes(notice->body));
    if (end.succeeded()) {
      emit succeeded();
    } else {
      dialogs().report(this, FromBytes(end.errorText()), QStringLiteral("Error!"),
                       MessageIcon::Error, ClientDetails(end.failure.transcript().details()));
    }
  }
  close();
  timer_deletetrf->start();
  if (end.error) std::rethrow_exception(end.error);
}

void Tprogress::timer_deletetrfTimer() {
  timer_deletetrf->stop();
  if (ConversionJob* job = m_session.conversion()) job->removeLeftover();
}

}  // namespace velmora
