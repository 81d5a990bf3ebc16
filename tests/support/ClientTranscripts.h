#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// What each client version printed for the same runs (tests/fixtures/clients).
namespace velmora::test {

inline QStringList TranscriptVersions() {
  return {QStringLiteral("5.1"), QStringLiteral("7.1"), QStringLiteral("9.0")};
}

// The transcript NAME (without ".txt") of a version; empty when missing.
inline QByteArray Transcript(const QString& version, const QString& name) {
  QFile file(QStringLiteral(VELMORA_FIXTURE_DIR "/clients/") + version + QLatin1Char('/') + name +
             QStringLiteral(".txt"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exit status of that run; -1 when not recorded.
inline int TranscriptStatus(const QString& version, const QString& name) {
  const QByteArray statuses = Transcript(version, QStringLiteral("statuses"));
  for (const QByteArray& line : statuses.split('\n')) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() == 2 && words.at(0) == name.toUtf8()) return words.at(1).toInt();
  }
  return -1;
}

}  // namespace velmora::test
