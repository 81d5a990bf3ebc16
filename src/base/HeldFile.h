#pragma once

#include <string>

namespace velmora {

// A file the program holds open by its descriptor while others reach it by
// its name: the name is trusted only while it still names the file held. The
// name is taken within a folder held open too, or, without one, as a path.
// Closing does not remove the file.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Takes over `fd`, the file called `name` within the folder open at `dirFd`
  // (-1: `name` is a path of its own); both are closed by close().
  void hold(int fd, std::string name, int dirFd = -1);
  void close();

  bool held() const { return m_fd >= 0; }
  int fd() const { return m_fd; }
  int dirFd() const { return m_dirFd; }
  const std::string& name() const { return m_name; }

  // The name still names the file held: a regular file, not a link, with the
  // same device and inode.
  bool stillNamed() const;
  // Its size through the descriptor; -1 when none is held.
  long long size() const;

 private:
  int m_fd = -1;
  int m_dirFd = -1;
  std::string m_name;
};

}  // namespace velmora
