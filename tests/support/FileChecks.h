#pragma once

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

#include <string>

// Checks of files by their raw paths, for the tests of where output lands.
namespace velmora::test {

// Truncates in place, as the client does: the file keeps its inode and mode.
inline void WriteBytes(const std::string& path, const QByteArray& bytes) {
  QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
  QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
  QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const std::string& path) {
  QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder, hidden ones included, by name.
inline QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

// Files in a folder other than the ones named.
inline QStringList Others(const QString& dir, const QStringList& known) {
  QStringList rest;
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
    if (!known.contains(name)) rest << name;
  return rest;
}

// lstat of a path; st_ino 0 when there is nothing.
inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) st = {};
  return st;
}

}  // namespace velmora::test
