// Velmora's own figures, each next to an anchor measured in the same run:
//
//   velmora_bench startup ROUNDS           the program from its start to its main window
//                                          shown vs the client alone (`ffmpeg`, no words)
//   velmora_bench idle-cpu ROUNDS          Velmora's processor time while the client
//                                          stays quiet for 3 s (the start-up check, and
//                                          a conversion), waiting in the event loop vs
//                                          the 10 ms bound of a pump without a wait
//   velmora_bench convert-cpu CLIP ROUNDS  Velmora's processor time during a conversion,
//                                          the same two ways
//   velmora_bench probe CLIP ROUNDS        a load's probe vs `ffmpeg -i CLIP` directly
//   velmora_bench preview CLIP ROUNDS      a preview render vs the same ffmpeg words
//   velmora_bench frame-cache CLIP W H POS ROUNDS
//                                          a preview at POS of a WxH clip: the first render
//                                          (it also keeps the decoded frame), a later one
//                                          (from the kept frame), each vs the source's
//                                          own words; and the client's bare start-up
//   velmora_bench convert CLIP ROUNDS      a conversion through the progress dialog vs
//                                          the same ffmpeg words; wall ratio and
//                                          Velmora's processor time during it
//   velmora_bench hdr SDR HDR ROUNDS       an HDR clip's preview render and conversion
//                                          (tone-mapped to SDR) vs the same for an SDR
//                                          clip of the same size, length and bit rate,
//                                          and vs the HDR clip with the eq alone
//   velmora_bench memory CLIP...           growth of Velmora's peak memory during a
//                                          conversion of each clip
//
// Each prints one line per figure: name, median, anchor median, ratio. Rounds
// alternate the two sides so that drift on a shared machine hits both. The
// processor-time figures also give min-max and the machine's load averages.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clearness/PreviewRender.h"
#include "clearness/ToneMap.h"
#include "clearness/ToneMapCheck.h"
#include "client/CheckClient.h"
#include "client/ClientRunner.h"
#include "client/ProbeMedia.h"
#include "conversion/ConversionRun.h"
#include "support/ClientFixture.h"
#include "support/MainFixture.h"
#include "ui/EventLoopWait.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"

extern char** environ;

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// How the program's windows run the client: with their message pump.
ClientRun Pumped() {
  ClientRun run;
  run.pump = [] { QCoreApplication::processEvents(); };
  return run;
}

struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds of this process (user + system), children excluded
};

double OwnCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
         u.ru_stime.tv_usec / 1e6;
}

template <class F>
Sample Measure(F&& body) {
  const double cpu0 = OwnCpuSeconds();
  const auto t0 = Clock::now();
  body();
  Sample s;
  s.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  s.cpu = OwnCpuSeconds() - cpu0;
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs a program directly with these words, output discarded, and waits.
double RunDirect(const std::string& program, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void Report(const char* name, const std::vector<double>& ours, const std::vector<double>& anchor,
            const char* unit) {
  const double a = Median(ours);
  const double b = Median(anchor);
  std::printf("%-28s velmora %10.4f %s   anchor %10.4f %s   ratio %.3f   (%zu rounds)\n", name, a,
              unit, b, unit, b > 0 ? a / b : 0.0, ours.size());
}

std::string LoadAverages() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Processor time over wall time, in percent of one core, per round.
struct Shares {
  std::vector<double> percent;
  void add(const Sample& s) { percent.push_back(100.0 * s.cpu / s.wall); }
};

std::string Spread(const Shares& s) {
  char text[96];
  const auto [least, most] = std::minmax_element(s.percent.begin(), s.percent.end());
  std::snprintf(text, sizeof text, "%.3f %% (min %.3f, max %.3f)", Median(s.percent), *least,
                *most);
  return text;
}

// The old way of waiting, the anchor: a poll of at most 10 ms, after which
// the run's pump has its turn.
void BoundedPoll(const WaitFor& what) {
  WaitFor bounded = what;
  bounded.timeoutMs = what.timeoutMs < 0 ? 10 : std::min(what.timeoutMs, 10);
  PosixProcessApi::instance().waitForActivity(bounded);
}

// From the start of a run's first idle wait to the end of its last: what
// waiting for a silent client costs, without the run's set-up and ending.
struct WaitSpan {
  bool started = false;
  double cpuBegin = 0;
  double cpuEnd = 0;
  Clock::time_point wallBegin;
  Clock::time_point wallEnd;
  Sample sample() const {
    return {std::chrono::duration<double>(wallEnd - wallBegin).count(), cpuEnd - cpuBegin};
  }
};

ClientWait Spanned(const std::shared_ptr<WaitSpan>& span, ClientWait wait) {
  return [span, wait](const WaitFor& what) {
    if (!span->started) {
      span->started = true;
      span->cpuBegin = OwnCpuSeconds();
      span->wallBegin = Clock::now();
    }
    wait(what);
    span->cpuEnd = OwnCpuSeconds();
    span->wallEnd = Clock::now();
  };
}

void ReportShares(const char* name, const Shares& ours, const Shares& anchor) {
  const double a = Median(ours.percent);
  const double b = Median(anchor.percent);
  std::printf("%-28s event loop %s   anchor, 10 ms bound %s   ratio %.3f   (%zu rounds)\n", name,
              Spread(ours).c_str(), Spread(anchor).c_str(), b > 0 ? a / b : 0.0,
              ours.percent.size());
}

void ReportLoad(const std::string& before) {
  std::printf("%-28s load averages before %s, after %s\n", "", before.c_str(),
              LoadAverages().c_str());
}

// Rounds of `measure(eventLoop)` with the runner's idle waits in the event
// loop and, as the anchor, the old 10 ms bound; the two sides alternate.
template <class F>
void CompareWaits(const char* name, int rounds, F&& measure) {
  Shares ours, anchor;
  const std::string loadBefore = LoadAverages();
  for (int r = 0; r < rounds; ++r) {
    for (int side = 0; side < 2; ++side) {
      const bool eventLoop = (side + r) % 2 == 0;
      (eventLoop ? ours : anchor).add(measure(eventLoop));
    }
  }
  SetDefaultClientWait(EventLoopWait);
  ReportShares(name, ours, anchor);
  ReportLoad(loadBefore);
}

// `run` (one run that waits for a silent client) measured over its idle
// waits only.
template <class F>
Sample OverItsWaits(bool eventLoop, F&& run) {
  const auto span = std::make_shared<WaitSpan>();
  SetDefaultClientWait(Spanned(span, eventLoop ? ClientWait(EventLoopWait) : BoundedPoll));
  run();
  return span->sample();
}

// `measure` as a whole; the anchor is the runner's own bound for a run with a
// pump and no wait.
template <class F>
Sample AsAWhole(bool eventLoop, F&& measure) {
  SetDefaultClientWait(eventLoop ? ClientWait(EventLoopWait) : ClientWait());
  return measure();
}

std::vector<std::string> LastWords;

void CaptureWords() {
  SetClientTraceHook([](const ClientTrace& t) { LastWords = t.words; });
}

// Starts the built program headless and waits for its "main window shown" line.
double StartToMainWindow(const std::string& program) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  env.emplace_back("QT_LOGGING_RULES=velmora.startup.debug=true");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  double seconds = -1;
  std::string seen;
  char buf[512];
  while (started) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find("main window shown") != std::string::npos) {
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      break;
    }
  }
  close(fds[0]);
  if (started) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return seconds;
}

int StartUp(int rounds) {
  const std::string program =
      (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/velmora")).toStdString();
  std::vector<double> ours, anchor;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(StartToMainWindow(program));
    anchor.push_back(RunDirect(VELMORA_FFMPEG, {}));
  }
  Report("start-up to main window", ours, anchor, "s");
  return 0;
}

// One conversion through Clear and the progress dialog.
Sample ConvertOnce(test::MainFixture& f, const QString& target) {
  QFile::remove(target);
  f.dialogs.saveAnswers.enqueue(target);
  return Measure([&] { f.control<QPushButton>("btn_clear")->click(); });
}

int IdleCpu(int rounds) {
  {
    test::ClientFixture client;
    client.setScript("sleep 3000\nprint ffmpeg version bench\n");
    CompareWaits("check, quiet client 3 s", rounds, [](bool eventLoop) {
      return OverItsWaits(eventLoop, [] {
        ClientFailure code;
        CheckClient(code, Pumped());
      });
    });
  }
  // Through the progress dialog: a client that says nothing for 3 s, then
  // one progress line and its output.
  test::MainFixture f;
  const QString source = f.makeFile(QStringLiteral("clip.mp4"));
  f.loadWithFake(source, QStringLiteral("00:00:03.00"));
  QTemporaryDir dir;
  const QString target = dir.path() + QStringLiteral("/out.mkv");
  CompareWaits("conversion, quiet client 3 s", rounds, [&](bool eventLoop) {
    f.client.setScript("sleep 3000\n" +
                       test::PrintCommand("frame=1 size=1kB time=00:00:03.00 bitrate=1kbits/s\r") +
                       "write converted\n");
    return OverItsWaits(eventLoop, [&] { ConvertOnce(f, target); });
  });
  return 0;
}

int ConvertCpu(const QString& clip, int rounds) {
  test::MainFixture f;
  f.client.useRealClient();
  f.main().loadvideofile(clip);
  QTemporaryDir dir;
  const QString target = dir.path() + QStringLiteral("/out.mkv");
  CompareWaits("conversion, own cpu", rounds, [&](bool eventLoop) {
    return AsAWhole(eventLoop, [&] { return ConvertOnce(f, target); });
  });
  return 0;
}

int Probe(const QString& clip, int rounds) {
  test::ClientFixture client;
  client.useRealClient();
  CaptureWords();
  std::vector<double> ours, anchor;
  for (int r = 0; r < rounds; ++r) {
    Tffinfo info;
    ClientFailure code;
    std::string output;
    ours.push_back(Measure([&] {
                     ProbeMedia(QFile::encodeName(clip).toStdString(), code, info, output,
                                Pumped());
                   }).wall);
    anchor.push_back(RunDirect(VELMORA_FFMPEG, LastWords));
  }
  Report("probe (ffmpeg -i)", ours, anchor, "s");
  return 0;
}

int Preview(const QString& clip, int rounds) {
  test::MainFixture f;
  f.client.useRealClient();
  f.main().loadvideofile(clip);
  CaptureWords();
  std::vector<double> ours, anchor;
  QTemporaryDir dir;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(Measure([&] { f.main().sliderChanged(nullptr); }).wall);
    std::vector<std::string> words = LastWords;
    words.back() = (dir.path() + QStringLiteral("/direct.bmp")).toStdString();
    anchor.push_back(RunDirect(VELMORA_FFMPEG, words));
  }
  if (!f.dialogs.messages.isEmpty())
    std::printf("message: %s\n", qPrintable(f.dialogs.messages.last().text));
  Report("preview render", ours, anchor, "s");
  return 0;
}

// One preview render through the runner, as the window makes it; with
// `cache`, through it. Returns the wall time, or -1 when it failed.
double RenderOnce(PreviewRequest request, PreviewFile& file, FrameCache* cache) {
  ClientFailure code;
  const ShowFrame none = [](const std::string&) {};
  const auto t0 = Clock::now();
  const bool ok = cache != nullptr
                      ? RenderPreviewFrame(request, file, *cache, none, ClientRun{}, code)
                      : RenderPreviewFrame(request, file, none, ClientRun{}, code);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!ok) std::printf("render failed: %s\n", code.text().c_str());
  return ok ? wall : -1;
}

int FrameCacheFigures(const QStringList& args) {
  if (args.size() < 5) return 2;
  test::ClientFixture client;
  client.useRealClient();
  QTemporaryDir dir;
  PreviewFile file(dir.path().toStdString());
  PreviewRequest request;
  request.fileName = args.at(0).toStdString();
  request.widthText = args.at(1).toStdString();
  request.heightText = args.at(2).toStdString();
  request.positionText = args.at(3).toStdString();
  request.viewWidth = 644;
  request.durationText = "99:00:00.00";
  const int rounds = args.at(4).toInt();
  std::vector<double> first, firstDirect, later, laterDirect, bare;
  long long kept = 0;
  for (int r = 0; r < rounds; ++r) {
    // Each round's first render writes the frame anew.
    FrameCache cache;
    request.options = ClearnessOptions{};
    first.push_back(RenderOnce(request, file, &cache));
    firstDirect.push_back(RenderOnce(request, file, nullptr));
    kept = QFileInfo(QString::fromStdString(cache.path())).size();
    request.options.contrast = 300 + 10 * (r + 1);
    request.options.sharpen = r % 2 == 1;
    later.push_back(RenderOnce(request, file, &cache));
    laterDirect.push_back(RenderOnce(request, file, nullptr));
    if (!cache.holds(request.fileName, request.positionText)) std::printf("frame not kept\n");
    bare.push_back(RunDirect(VELMORA_FFMPEG, {}));
  }
  const std::string at = " at " + request.positionText;
  Report(("first render" + at).c_str(), first, firstDirect, "s");
  Report(("later render" + at).c_str(), later, laterDirect, "s");
  Report(("later render vs bare start" + at).c_str(), later, bare, "s");
  std::printf("kept frame: %lld bytes; later - bare start = %.1f ms\n", kept,
              1000 * (Median(later) - Median(bare)));
  return 0;
}

// The load's record of a clip: the probe, and the tone map when the client
// has its filters.
bool LoadedInfo(const QString& clip, Tffinfo& info) {
  ClientFailure code;
  std::string output;
  if (!ProbeMedia(clip.toStdString(), code, info, output)) return false;
  info.FileName = clip.toStdString();
  bool canToneMap = false;
  if (info.Colours.transfer != HdrTransfer::None && CheckToneMapping(canToneMap) && canToneMap)
    info.ToneMap = ToneMapFilter(info.Colours);
  return true;
}

double ConvertWith(const Tffinfo& info, const QString& target) {
  ConversionRequest request;
  request.info = info;
  request.output = target.toStdString();
  ClientFailure failure;
  const auto t0 = Clock::now();
  const ConversionOutcome outcome = RunConversion(request, {}, ClientRun{}, failure);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (outcome != ConversionOutcome::Succeeded)
    std::printf("conversion failed: %s\n", failure.text().c_str());
  return wall;
}

int HdrFigures(const QStringList& args) {
  if (args.size() < 3) return 2;
  test::ClientFixture client;
  client.useRealClient();
  Tffinfo sdr;
  Tffinfo hdr;
  if (!LoadedInfo(args.at(0), sdr) || !LoadedInfo(args.at(1), hdr)) return 1;
  if (hdr.ToneMap.empty()) {
    std::printf("the HDR clip gets no tone map (not HDR, or the client lacks the filters)\n");
    return 1;
  }
  QTemporaryDir dir;
  PreviewFile file(dir.path().toStdString());
  const auto request = [](const Tffinfo& info) {
    return PreviewRequestFor(info, "00:00:01.00", 644);
  };
  const int rounds = args.at(2).toInt();
  // The same HDR clip with the eq alone isolates the tone map's own cost.
  Tffinfo plain = hdr;
  plain.ToneMap.clear();
  std::vector<double> hdrPreview, sdrPreview, plainPreview, hdrConvert, sdrConvert, plainConvert;
  for (int r = 0; r < rounds; ++r) {
    const bool anchorsFirst = r % 2 == 1;
    const auto anchors = [&] {
      sdrPreview.push_back(RenderOnce(request(sdr), file, nullptr));
      plainPreview.push_back(RenderOnce(request(plain), file, nullptr));
      sdrConvert.push_back(ConvertWith(sdr, dir.path() + "/sdr.mp4"));
      plainConvert.push_back(ConvertWith(plain, dir.path() + "/plain.mp4"));
    };
    if (anchorsFirst) anchors();
    hdrPreview.push_back(RenderOnce(request(hdr), file, nullptr));
    hdrConvert.push_back(ConvertWith(hdr, dir.path() + "/hdr.mp4"));
    if (!anchorsFirst) anchors();
  }
  Report("HDR preview vs SDR", hdrPreview, sdrPreview, "s");
  Report("HDR preview vs eq alone", hdrPreview, plainPreview, "s");
  Report("HDR conversion vs SDR", hdrConvert, sdrConvert, "s");
  Report("HDR conversion vs eq alone", hdrConvert, plainConvert, "s");
  return 0;
}

int Convert(const QString& clip, int rounds) {
  test::MainFixture f;
  f.client.useRealClient();
  f.main().loadvideofile(clip);
  CaptureWords();
  QTemporaryDir dir;
  const QString target = dir.path() + QStringLiteral("/out.mkv");
  std::vector<double> ours, anchor;
  for (int r = 0; r < rounds; ++r) {
    const bool directFirst = r % 2 == 1;
    auto direct = [&] {
      std::vector<std::string> words = LastWords;
      words.back() = (dir.path() + QStringLiteral("/direct.mkv")).toStdString();
      anchor.push_back(RunDirect(VELMORA_FFMPEG, words));
    };
    if (directFirst && !LastWords.empty()) direct();
    ours.push_back(ConvertOnce(f, target).wall);
    if (!directFirst) direct();
  }
  QCoreApplication::processEvents();
  Report("conversion", ours, anchor, "s");
  return 0;
}

// A "VmHWM:"-style line of /proc/self/status, in KiB.
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

int Memory(const QStringList& clips) {
  for (const QString& clip : clips) {
    test::MainFixture f;
    f.client.useRealClient();
    f.main().loadvideofile(clip);
    QTemporaryDir dir;
    // Reset the peak to the present, so the figure is this conversion's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS:");
    const Sample s = ConvertOnce(f, dir.path() + QStringLiteral("/out.mkv"));
    const long peak = StatusKiB("VmHWM:");
    std::printf(
        "%-28s %s: conversion %.1f s, rss before %ld KiB, peak during %ld KiB, growth %ld KiB\n",
        "memory", qPrintable(QFileInfo(clip).fileName()), s.wall, before, peak, peak - before);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Runs wait in the event loop, as in the program.
  SetDefaultClientWait(EventLoopWait);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr,
                 "usage: velmora_bench "
                 "startup|idle-cpu|probe|preview|frame-cache|convert|convert-cpu|memory ...\n");
    return 2;
  }
  const QString mode = args.at(1);
  const int rounds = args.size() > 3 ? args.at(3).toInt() : 5;
  if (mode == QLatin1String("startup")) return StartUp(args.size() > 2 ? args.at(2).toInt() : 5);
  if (mode == QLatin1String("idle-cpu")) return IdleCpu(args.size() > 2 ? args.at(2).toInt() : 5);
  if (mode == QLatin1String("probe")) return Probe(args.at(2), rounds);
  if (mode == QLatin1String("preview")) return Preview(args.at(2), rounds);
  if (mode == QLatin1String("convert")) return Convert(args.at(2), rounds);
  if (mode == QLatin1String("convert-cpu")) return ConvertCpu(args.at(2), rounds);
  if (mode == QLatin1String("memory")) return Memory(args.mid(2));
  if (mode == QLatin1String("frame-cache")) return FrameCacheFigures(args.mid(2));
  if (mode == QLatin1String("hdr")) return HdrFigures(args.mid(2));
  std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
  return 2;
}
