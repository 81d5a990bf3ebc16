#include "p_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>

#include "clearness/TimeCode.h"
#include "conversion/ConversionNotice.h"
#include "conversion/ConversionRun.h"
#include "conversion/ProgressEstimate.h"
#include "ui/ConversionHost.h"
#include "ui/Dialogs.h"
#include "ui/ErrorReport.h"
#include "ui/FormSupport.h"
#include "ui/Notifier.h"

namespace velmora {

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Tprogress::Tprogress(ConversionHost& host, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_host(host),
      m_clock(SteadySeconds) {
  setObjectName(QStringLiteral("progress"));
  setWindowTitle(QString());
  setModal(true);
  setFixedSize(343, 88);
  setFont(VerdanaPixels(11));

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(11, 5, 320, 16);

  // Drawn after Label1 on the same row; right-aligned, it ends where the gauge ends.
  label_estimate = new QLabel(this);
  label_estimate->setObjectName(QStringLiteral("label_estimate"));
  label_estimate->setGeometry(11, 5, 324, 16);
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
  Gauge1->setStyleSheet(
      QStringLiteral("QProgressBar { border: 1px solid #808080; "
                     "background: palette(base); color: palette(text); }"
                     "QProgressBar::chunk { background-color: #00b000; }"));

  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(135, 55, 77, 26);
  Button1->setAutoDefault(false);

  timer_do = new QTimer(this);
  timer_do->setObjectName(QStringLiteral("timer_do"));
  timer_do->setInterval(2);
  timer_deletetrf = new QTimer(this);
  timer_deletetrf->setObjectName(QStringLiteral("timer_deletetrf"));
  timer_deletetrf->setInterval(1);

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
  connect(timer_do, &QTimer::timeout, this, [this] { Guarded([&] { timer_doTimer(); }); });
  connect(timer_deletetrf, &QTimer::timeout, this,
          [this] { Guarded([&] { timer_deletetrfTimer(); }); });
}

void Tprogress::clearProgress() {
  Label1->setText(QString());
  label_estimate->setText(QString());
  Gauge1->setValue(0);
}

void Tprogress::setClock(std::function<double()> secondsNow) {
  m_clock = std::move(secondsNow);
}

void Tprogress::showEvent(QShowEvent* event) {
  CentreOnScreen(*this);
  QDialog::showEvent(event);
  FormShow();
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
  if (m_running) m_host.requestCancel();
  QDialog::closeEvent(event);
}

void Tprogress::Button1Click() {
  m_host.requestCancel();
  close();
}

void Tprogress::timer_doTimer() {
  timer_do->stop();
  ConversionRequest request;
  request.info = m_host.mediaInfo();
  request.output = m_host.outputPath();
  request.options = m_host.options();
  m_leftover.emplace(request.output);
  const double started = m_clock();
  double total = 0;
  if (ReadTimeCodeFields(SplitTimeCode(request.info.Duration), total))
    label_estimate->setText(FromBytes(ProgressEstimateText(0, total, std::nullopt, 0)));
  ConversionHooks hooks;
  hooks.progress = [this, started](const ProgressReading& reading) {
    if (reading.gauge) Gauge1->setValue(*reading.gauge);
    Label1->setText(FromBytes(reading.label));
    label_estimate->setText(FromBytes(ProgressEstimateText(reading.seconds, reading.totalSeconds,
                                                           reading.speed, m_clock() - started)));
  };
  hooks.completed = [this] { Gauge1->setValue(100); };
  hooks.cancelRequested = [this] { return m_host.cancelRequested(); };

  std::string failure;
  ConversionOutcome outcome = ConversionOutcome::Failed;
  std::exception_ptr error;
  m_running = true;
  try {
    outcome = RunConversion(request, hooks, UiClientRun(), failure);
  } catch (...) {
    error = std::current_exception();
  }
  m_running = false;

  // The end of every run, also when an error passes through.
  if (!m_host.cancelRequested()) {
    // Asked before any message box takes the focus.
    if (const auto notice = ConversionNotice(QApplication::activeWindow() != nullptr, outcome,
                                             request.output, failure))
      notifier().notify(FromBytes(notice->summary), FromBytes(notice->body));
    if (outcome == ConversionOutcome::Succeeded) {
      m_host.conversionSucceeded();
    } else {
      dialogs().message(this, FromBytes(ConversionErrorText(request.info.FileName, failure)),
                        QStringLiteral("Error!"), MessageIcon::Error);
    }
  }
  close();
  timer_deletetrf->start();
  if (error) std::rethrow_exception(error);
}

void Tprogress::timer_deletetrfTimer() {
  timer_deletetrf->stop();
  if (m_leftover) m_leftover->removeIfNew();
}

}  // namespace velmora
