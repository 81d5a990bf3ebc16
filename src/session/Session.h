#pragma once

#include <functional>
#include <optional>
#include <string>

#include "clearness/CompareKey.h"
#include "clearness/FilterChain.h"
#include "clearness/FrameCache.h"
#include "clearness/PreviewFile.h"
#include "clearness/PreviewRender.h"
#include "clearness/StartOptionsFrame.h"
#include "client/ClientFailure.h"
#include "client/ProcessApi.h"
#include "client/Tffinfo.h"
#include "conversion/OutputChoice.h"
#include "session/ConversionJob.h"
#include "session/DialogFolders.h"
#include "session/DialogSetup.h"
#include "session/LoadVerdict.h"

namespace velmora {

// What the main window works on from one load to the next: the loaded file's
// facts, the work under way, the preview's files and the comparison, where
// the file dialogs start, the output chosen, the conversion and its cancel
// request. The windows tell it what the user did and show what it answers;
// they keep only their widgets and the pictures they show.
class Session {
 public:
  // Every client run is given `pump` (the window's message pump) and `api`
  // (null: the POSIX process layer).
  explicit Session(std::function<void()> pump = {}, ProcessApi* api = nullptr);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The loaded file's facts; an empty FileName means that none is loaded.
  const Tffinfo& media() const { return m_media; }
  // The last probe's output, as the client printed it.
  const std::string& probeOutput() const { return m_probeOutput; }
  // Forgets the loaded file.
  void unload() { m_media = Tffinfo{}; }
  // The load: forgets the loaded file, refuses a name lost in decoding and
  // a path that names no regular file (before any client starts: a FIFO
  // would hold the probe), then probes `file`, once more when that fails.
  // On success it is the loaded file, and an HDR video gets the
  // tone-mapping step when the client has its filters (asked once per run;
  // a check that could not run is asked again at the next HDR load). Esc
  // (cancelLoad) or a termination signal meanwhile cancels it.
  LoadVerdict load(const std::string& file);
  // Esc: a load under way is cancelled (its client ended at once); at any
  // other time nothing happens.
  void cancelLoad();

  // Loads and renders under way. A termination signal cancels only the work
  // under way when it comes; the next work is not cancelled by it.
  void workBegins() { ++m_working; }
  void workEnds();
  bool working() const { return m_working > 0; }
  // The work under way was cancelled (a termination signal, Esc during a
  // load): it ends without a message.
  bool workCancelled() const { return m_workCancelled; }
  // A termination signal: the work under way ends without a message, and a
  // conversion is cancelled.
  void terminate();

  // Where previews are rendered; claims the file on first use.
  PreviewFile& previewFile() { return m_previewFile; }
  // The position slider's value, in hundredths of a second, as the time code
  // a render starts at: 4172 gives "00:00:41.72".
  static std::string positionText(int position);
  // The preview of the loaded file at `positionText` with `options`, for a
  // view `viewWidth` wide on a screen with `devicePixelRatio`.
  PreviewRequest previewRequest(const std::string& positionText, int viewWidth,
                                double devicePixelRatio, const ClearnessOptions& options) const;
  // Renders the adjusted frame and hands it to `show`; a frame shown
  // replaces the start-options frame of the comparison.
  bool renderPreview(const PreviewRequest& request, const ShowFrame& show, ClientFailure& failure);

  // The comparison key's state.
  CompareKey& compareKey() { return m_compareKey; }
  // The frame with the start options at this position and view is the one
  // last handed out, so it need not be rendered again.
  bool startFrameKnown(const std::string& positionText, int viewWidth,
                       double devicePixelRatio) const;
  // Renders the loaded file's frame with the start options and hands it to
  // `keep`; remembered on success, forgotten on failure.
  bool renderStartFrame(const std::string& positionText, int viewWidth, double devicePixelRatio,
                        const ShowFrame& keep, ClientFailure& failure);

  // How the open dialog opens: the video types, and the folder of the file
  // last chosen, else the Videos folder (FirstOpenFolder, which asks
  // `desktopsVideos` only when that cannot block).
  DialogSetup openDialog(const std::function<std::string()>& desktopsVideos) const;
  // A file chosen in the open dialog or named on the command line: the next
  // open dialog starts in its folder.
  void chosenToOpen(const std::string& path) { m_folders.chosenToOpen(path); }
  // The type test (PassesTypeTest): a dropped file that fails it is skipped
  // without a word; a loaded one that fails it leaves the slider and the
  // preview as they were.
  static bool passesTypeTest(const std::string& path);

  // Clear: whether the loaded file may be converted.
  SourceVerdict judgeSource() const;
  // How the save dialog opens: the source's own type first, then the other
  // video types; the folder last saved to, else the source's.
  DialogSetup saveDialog() const;
  // The output chosen in the save dialog, judged before anything is
  // recorded: it becomes the conversion's output only when it may be
  // written (a new file, or one to replace once the user agrees). The next
  // save dialog starts in its folder whatever the verdict.
  TargetVerdict chooseOutput(const std::string& path);
  // Clear forgets the output chosen before.
  void forgetOutput() { m_outputPath.clear(); }
  const std::string& outputPath() const { return m_outputPath; }
  // The progress dialog opens: a conversion of the loaded file into the
  // output chosen, with `options`; no cancel is requested. The job opened
  // before goes (its leftover file removed if still due).
  ConversionJob& openConversion(const ClearnessOptions& options);
  // The conversion opened last; null before the first.
  ConversionJob* conversion() { return m_conversion ? &*m_conversion : nullptr; }
  // Cancel, Esc, the dialog closed or a termination signal: the conversion's
  // client is ended at its next polling cycle.
  bool cancelRequested() const { return m_cancelRequested; }
  void requestCancel() { m_cancelRequested = true; }
  // Where a conversion reads the time, in seconds from any fixed start;
  // tests give a clock of their own.
  void setClock(std::function<double()> secondsNow) { m_clock = std::move(secondsNow); }

 private:
  ClientRun clientRun() const;
  // What the user is told of the loaded video's colours; empty for SDR.
  std::string applyColours();

  std::function<void()> m_pump;
  ProcessApi* m_api;
  Tffinfo m_media;
  std::string m_probeOutput;
  std::optional<bool> m_canToneMap;  // asked of the client at the first HDR load
  int m_working = 0;
  bool m_workCancelled = false;
  bool m_loading = false;
  bool m_cancelRequested = false;
  PreviewFile m_previewFile;
  FrameCache m_frameCache;         // the decoded frame at the position shown
  StartOptionsFrame m_startFrame;  // which start-options frame was last handed out
  CompareKey m_compareKey;
  DialogFolders m_folders;  // for this run only
  std::string m_outputPath;
  std::function<double()> m_clock;
  std::optional<ConversionJob> m_conversion;
};

}  // namespace velmora
