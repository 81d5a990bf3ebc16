#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::test {

// Mounts a test makes live in a mount namespace of the test's own (its main
// thread and the programs it starts), so that none leaks out or outlives it.
// Empty once that holds, else why mounting is not possible here.
QString EnterPrivateMounts();

// A file system mounted at a folder for as long as the object lives. Each
// call gives an empty text on success, else why not.
class ScratchMount {
 public:
  ScratchMount() = default;
  ~ScratchMount() { unmount(); }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  // A tmpfs of `size` ("1m").
  QString tmpfs(const QString& dir, const QString& size);
  // A fresh ext4 file system of `megabytes` in the file `image`.
  QString newExt4(const QString& image, const QString& dir, int megabytes, const QString& options);
  // The file system in the file `image`, as it is.
  QString image(const QString& image, const QString& dir);
  void unmount();

 private:
  QString mount(const QStringList& args, const QString& dir);
  QByteArray m_dir;
};

// Makes a folder take no new file while the files in it still take new
// bytes, for as long as the object lives: by its mode (0555) where that stops
// this user, else by the immutable attribute (root).
class NoNewFiles {
 public:
  explicit NoNewFiles(const QString& dir);
  ~NoNewFiles();
  NoNewFiles(const NoNewFiles&) = delete;
  NoNewFiles& operator=(const NoNewFiles&) = delete;

  // Empty when the folder takes no new file now, else why not.
  const QString& failure() const { return m_failure; }

 private:
  QByteArray m_dir;
  QString m_failure;
  bool m_immutable = false;
};

// Whether a new file can be made in `dir` (made and removed at once).
bool TakesNewFiles(const QString& dir);

}  // namespace velmora::test
