#include "ConversionJob.h"

#include <stdexcept>
#include <utility>

#include "conversion/ProgressEstimate.h"

namespace velmora {

std::optional<Notice> ConversionEnd::notice(bool windowActive) const {
  if (cancelled) return std::nullopt;
  return ConversionNotice(windowActive, outcome, output, failure.text());
}

std::string ConversionEnd::errorText() const {
  return ConversionErrorText(source, failure.text());
}

ConversionJob::ConversionJob(ConversionRequest request, ClientRun client,
                             std::function<double()> clock)
    : m_request(std::move(request)), m_client(std::move(client)), m_clock(std::move(clock)) {}

ConversionJob::~ConversionJob() {
  removeLeftover();
}

ConversionEnd ConversionJob::run(const ConversionView& view) {
  if (m_begun) throw std::logic_error("a conversion job runs once");
  m_begun = true;
  ConversionEnd end;
  end.source = m_request.info.FileName;
  end.output = m_request.output;
  m_leftover.emplace(m_request.output);
  m_started = m_clock();

  ConversionHooks hooks;
  hooks.started = [&view](double total) {
    if (view.estimate) view.estimate(ProgressEstimateText(0, total, std::nullopt, 0));
  };
  hooks.progress = [this, &view](const ProgressReading& reading) {
    if (view.progress) view.progress(reading);
    if (view.estimate) view.estimate(estimate(reading));
  };
  hooks.completed = view.completed;
  hooks.cancelRequested = m_client.cancelCheck;
  ClientRun client = m_client;
  client.control = &m_control;

  m_running = true;
  try {
    end.outcome = RunConversion(m_request, hooks, client, end.failure);
  } catch (...) {
    end.error = std::current_exception();
  }
  m_running = false;
  end.cancelled = m_client.cancelCheck && m_client.cancelCheck();
  return end;
}

std::string ConversionJob::estimate(const ProgressReading& reading) {
  const double now = m_clock();
  // The client's speed= is the media time over the wall time since it
  // started, so a pause stays in it for the rest of the run (60 s of pause
  // turn 2.1x into 0.60x and leave it low to the end). After the first pause
  // the speed is the media time reached over the time worked instead.
  const std::optional<double> reported = m_pausedTime.any() ? std::nullopt : reading.speed;
  return ProgressEstimateText(reading.seconds, reading.totalSeconds, reported,
                              now - m_started - m_pausedTime.total(now));
}

bool ConversionJob::pause() {
  if (!m_control.pause()) return false;
  m_pausedTime.pause(m_clock());
  return true;
}

bool ConversionJob::resume() {
  if (!m_control.resume()) return false;
  m_pausedTime.resume(m_clock());
  return true;
}

void ConversionJob::removeLeftover() {
  if (!m_leftover) return;
  m_leftover->removeIfNew();
  m_leftover.reset();
}

}  // namespace velmora
