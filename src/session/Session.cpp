/*
 * Ties the loaded file, its previews, the dialogs and a conversion to one state that lasts between
 * loads. Loads run between workBegins and workEnds with m_loading set. Their client runs check
 * m_workCancelled, which cancelLoad and terminate set and which workEnds clears once no work
 * remains. Conversions instead check m_cancelRequested, which openConversion resets and
 * requestCancel and terminate set. Previews share the preview file and the frame cache, and an
 * adjusted frame shown is reported to the compare key.
 */
#include "Session.h"

#include <chrono>
#include <utility>

#include "base/DecodedName.h"
#include "base/FileKind.h"
#include "base/TimeCode.h"
#include "base/UserDirs.h"
#include "base/VideoTypes.h"
#include "clearness/ToneMap.h"
#include "clearness/ToneMapCheck.h"
#include "client/ProbeWithRetry.h"
#include "conversion/SaveFilter.h"

namespace velmora {

namespace {

double SteadySeconds() {
  // Only differences of this clock are used, so its arbitrary start does not matter, and a steady
  // clock is unaffected by changes to the system time.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Session::Session(std::function<void()> pump, ProcessApi* api)
    : m_pump(std::move(pump)), m_api(api), m_clock(SteadySeconds) {}

ClientRun Session::clientRun() const {
  ClientRun run;
  run.pump = m_pump;
  run.api = m_api;
  // The flag is read at each check, so a cancel set later still reaches a running client; the
  // lambda holds this, so the run must not outlive the Session.
  run.cancelCheck = [this] { return m_workCancelled; };
  return run;
}

LoadVerdict Session::load(const std::string& file) {
  // The old file is forgotten first, so every early return leaves nothing loaded.
  m_media = Tffinfo{};
  LoadVerdict verdict;
  if (LostInDecoding(file)) {
    verdict.kind = LoadVerdict::Kind::NameLost;
    return verdict;
  }
  verdict.refusal = NotAFileText(KindOf(file), file);
  if (!verdict.refusal.empty()) {
    verdict.kind = LoadVerdict::Kind::NotAFile;
    return verdict;
  }
  workBegins();
  m_loading = true;
  // The destructor runs on every return and on a throw, so the loading flag and the work count are
  // always restored.
  const struct LoadEnd {
    Session& session;
    ~LoadEnd() {
      session.m_loading = false;
      session.workEnds();
    }
  } loadEnd{*this};

  if (!ProbeWithRetry(file, verdict.failure, m_media, m_probeOutput, clientRun())) {
    // The flag is read here, before LoadEnd clears it at the return.
    verdict.kind = m_workCancelled ? LoadVerdict::Kind::Cancelled : LoadVerdict::Kind::Failed;
    return verdict;
  }
  m_media.FileName = file;
  verdict.colourNotice = applyColours();
  // A cancel that comes during the tone-mapping check still discards the probed file.
  if (m_workCancelled) {
    m_media = Tffinfo{};
    verdict.kind = LoadVerdict::Kind::Cancelled;
    return verdict;
  }
  verdict.kind = LoadVerdict::Kind::Loaded;
  verdict.toneMapped = !m_media.ToneMap.empty();
  verdict.typeAccepted = PassesTypeTest(file);
  verdict.duration = m_media.Duration;
  return verdict;
}

void Session::cancelLoad() {
  if (m_loading) m_workCancelled = true;
}

std::string Session::applyColours() {
  const VideoColours& colours = m_media.Colours;
  bool canToneMap = false;
  if (colours.transfer != HdrTransfer::None) {
    // The client does not change during a run.
    bool listed = false;
    // The answer is stored only when the check ran; a failed check leaves it unset, so it is asked
    // again, and an SDR file never asks.
    if (!m_canToneMap && CheckToneMapping(listed, clientRun())) m_canToneMap = listed;
    canToneMap = m_canToneMap.value_or(false);
  }
  m_media.ToneMap = canToneMap ? ToneMapFilter(colours) : std::string();
  return ColourNotice(colours, canToneMap);
}

void Session::workEnds() {
  // The flag is cleared only when the count reaches 0, so all work under way ends cancelled and
  // the next work starts uncancelled.
  if (--m_working == 0) m_workCancelled = false;
}

void Session::terminate() {
  // The conversion flag is set even when no load or render is under way.
  if (working()) m_workCancelled = true;
  m_cancelRequested = true;
}

PreviewRequest Session::previewRequest(const std::string& positionText, int viewWidth,
                                       double devicePixelRatio,
                                       const ClearnessOptions& options) const {
  return PreviewRequestFor(m_media, positionText, viewWidth, devicePixelRatio, options);
}

bool Session::renderPreview(const PreviewRequest& request, const ShowFrame& show,
                            ClientFailure& failure) {
  // This wrapper tells the compare key after each frame it passes on.
  const ShowFrame shown = [this, &show](const std::string& path) {
    show(path);
    m_compareKey.adjustedShown();
  };
  return RenderPreviewFrame(request, m_previewFile, m_frameCache, shown, clientRun(), failure);
}

bool Session::startFrameKnown(const std::string& positionText, int viewWidth,
                              double devicePixelRatio) const {
  return m_startFrame.known(m_media.FileName, positionText,
                            PreviewFrameWidth(viewWidth, devicePixelRatio));
}

bool Session::renderStartFrame(const std::string& positionText, int viewWidth,
                               double devicePixelRatio, const ShowFrame& keep,
                               ClientFailure& failure) {
  const PreviewRequest request =
      previewRequest(positionText, viewWidth, devicePixelRatio, ClearnessOptions{});
  if (!RenderPreviewFrame(request, m_previewFile, m_frameCache, keep, clientRun(), failure)) {
    // Forgetting the frame makes startFrameKnown false, so the next request renders it again.
    m_startFrame.forget();
    return false;
  }
  m_startFrame.remember(m_media.FileName, positionText,
                        PreviewFrameWidth(viewWidth, devicePixelRatio));
  return true;
}

ConversionJob& Session::openConversion(const ClearnessOptions& options) {
  // Any earlier cancel is dropped, so it cannot end the new run at once.
  m_cancelRequested = false;
  ConversionRequest request;
  request.info = m_media;
  request.output = m_outputPath;
  request.options = options;
  ClientRun client;
  client.pump = m_pump;
  client.api = m_api;
  client.cancelCheck = [this] { return m_cancelRequested; };
  // The old job's destructor runs first and removes its leftover file.
  m_conversion.reset();
  return m_conversion.emplace(std::move(request), std::move(client), m_clock);
}

DialogSetup Session::openDialog(const std::function<std::string()>& desktopsVideos) const {
  DialogSetup setup;
  setup.filter = OpenFilter();
  // The Videos folder only matters until the user has chosen a file.
  const std::string remembered = m_folders.openFolder({});
  setup.folder = remembered.empty() ? FirstOpenFolder(desktopsVideos) : remembered;
  return setup;
}

std::string Session::positionText(int position) {
  return FormatTimeCode(position / 100.0);
}

bool Session::passesTypeTest(const std::string& path) {
  return PassesTypeTest(path);
}

SourceVerdict Session::judgeSource() const {
  return JudgeSource(m_media.FileName);
}

DialogSetup Session::saveDialog() const {
  const SaveFilter filter = BuildSaveFilter(m_media.FileName);
  return DialogSetup{filter.filter, filter.defaultExt, m_folders.saveFolder(m_media.FileName)};
}

TargetVerdict Session::chooseOutput(const std::string& path) {
  m_folders.chosenToSave(path);
  const TargetVerdict verdict = JudgeTarget(path, m_media.FileName);
  // Any other verdict keeps the output chosen before.
  if (verdict == TargetVerdict::Replaces || verdict == TargetVerdict::New) m_outputPath = path;
  return verdict;
}

}  // namespace velmora
