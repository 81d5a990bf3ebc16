#pragma once

#include <QString>
#include <QStringList>

namespace velmora::test {

// The real client the tests run: $VELMORA_TEST_CLIENT when set (the test
// command runs the real-client tests once per client version), else the
// ffmpeg the build found.
QString RealClientPath();

// Makes a tiny clip with the real ffmpeg from its lavfi sources. `inputs`
// are ffmpeg words before the output (e.g. {"-f","lavfi","-i","testsrc=..."}).
// Returns false (and says why) when ffmpeg fails.
bool MakeClip(const QString& path, const QStringList& inputs);

// A 2 s 160x120 H.264 video with AAC audio at 25 fps, as `path`'s extension picks.
bool MakeStandardClip(const QString& path, double seconds = 2.0);

// A copy of `source` that players turn `degrees` clockwise: the "rotate" tag
// of 5.1, which newer clients no longer write, else "-display_rotation" on
// the input. False (and says why) when the copy carries no rotation.
bool MakeRotatedClip(const QString& source, const QString& path, int degrees);

// Runs the real ffmpeg with `args`; returns its combined output.
QByteArray RunFfmpeg(const QStringList& args, int* exitCode = nullptr);

// The mean luminance (0..255) of a picture file.
double MeanLuminance(const QString& imagePath);
// The mean luminance of the frame at `seconds` of a video, by the real ffmpeg.
double MeanLuminanceOfFrame(const QString& videoPath, double seconds);

}  // namespace velmora::test
