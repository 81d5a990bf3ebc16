/*
 * Helpers that drive the ffmpeg binary the tests use to make small clips, probe them and sample
 * how bright a frame is. Every call goes through RunFfmpeg, which starts RealClientPath with
 * stdout and stderr merged, so the returned bytes hold ffmpeg's messages for warnings and for text
 * checks. MakeClip and MakeRotatedClip report failure through qWarning and a false return, while
 * the luminance helpers return -1 instead.
 */
#include "MediaClips.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace velmora::test {

QString RealClientPath() {
  const QString chosen = qEnvironmentVariable("VELMORA_TEST_CLIENT");
  // An unset or empty variable falls back to the path the build put into VELMORA_FFMPEG.
  return chosen.isEmpty() ? QStringLiteral(VELMORA_FFMPEG) : chosen;
}

QByteArray RunFfmpeg(const QStringList& args, int* exitCode) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(RealClientPath(), args);
  p.waitForFinished(120000);
  // A crashed process is reported as -1, because exitCode() is only meaningful after a normal
  // exit.
  if (exitCode != nullptr) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAll();
}

bool MakeClip(const QString& path, const QStringList& inputs) {
  int code = 0;
  const QByteArray out =
      RunFfmpeg(QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-y")} + inputs +
                    QStringList{path},
                &code);
  // A zero exit is not enough on its own: the output file must also exist before the clip counts
  // as made.
  if (code != 0 || !QFileInfo::exists(path)) {
    qWarning("ffmpeg could not make %s:\n%s", qPrintable(path), out.constData());
    return false;
  }
  return true;
}

bool MakeStandardClip(const QString& path, double seconds) {
  // Both lavfi sources get the same duration (2 seconds gives duration=2), and -shortest trims the
  // output to the shorter stream.
  const QString d = QString::number(seconds);
  return MakeClip(
      path, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=size=160x120:rate=25:duration=") + d, QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + d,
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-shortest")});
}

bool MakeRotatedClip(const QString& source, const QString& path, int degrees) {
  const QString turn = QString::number(degrees);
  // The display-rotation route takes the negated angle, so 90 becomes -90.
  const QString counter = QString::number(-degrees);
  const QStringList tagged{QStringLiteral("-hide_banner"),
                           QStringLiteral("-y"),
                           QStringLiteral("-i"),
                           source,
                           QStringLiteral("-c"),
                           QStringLiteral("copy"),
                           QStringLiteral("-metadata:s:v"),
                           QStringLiteral("rotate=") + turn,
                           path};
  const QStringList displayed{QStringLiteral("-hide_banner"),
                              QStringLiteral("-y"),
                              QStringLiteral("-display_rotation"),
                              counter,
                              QStringLiteral("-i"),
                              source,
                              QStringLiteral("-c"),
                              QStringLiteral("copy"),
                              path};
  QByteArray said;
  // The metadata tag is tried first and the display-rotation option second. The first output whose
  // probe mentions a rotation wins, and the text from failed tries is kept for the warning.
  for (const QStringList& words : {tagged, displayed}) {
    int code = 0;
    said += RunFfmpeg(words, &code);
    if (code != 0) continue;
    // The probe names no output, so its exit code is not checked; only its printed stream
    // description is searched.
    const QByteArray probe =
        RunFfmpeg({QStringLiteral("-hide_banner"), QStringLiteral("-i"), path});
    if (probe.contains("rotation of ") || probe.contains("Rotation of ")) return true;
    said += probe;
  }
  qWarning("no way to write a rotation into %s:\n%s", qPrintable(path), said.constData());
  return false;
}

double MeanLuminance(const QString& imagePath) {
  QImage image(imagePath);
  // -1 marks an unreadable picture, a value that no real mean in 0..255 can take.
  if (image.isNull()) return -1;
  image = image.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) sum += line[x];
  }
  // A 2x1 image with grey values 0 and 255 gives (0 + 255) / 2 = 127.5.
  return sum / (static_cast<double>(image.width()) * image.height());
}

double MeanLuminanceOfFrame(const QString& videoPath, double seconds) {
  // The folder and the extracted frame are removed when dir goes out of scope, which is after
  // MeanLuminance has read the file.
  QTemporaryDir dir;
  const QString frame = dir.path() + QStringLiteral("/frame.png");
  int code = 0;
  // -ss before -i seeks the input, and -frames:v 1 writes a single picture.
  RunFfmpeg({QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-ss"),
             QString::number(seconds), QStringLiteral("-i"), videoPath, QStringLiteral("-frames:v"),
             QStringLiteral("1"), frame},
            &code);
  return code == 0 ? MeanLuminance(frame) : -1;
}

}  // namespace velmora::test
