#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace velmora::test {

// A FIFO at `path` and a watcher that notices any reader waiting in open()
// for a writer: it opens the FIFO for writing at once (which lets the reader
// go on, so that a test never hangs) and remembers it. A reader that never
// opens the FIFO is never noticed.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : m_path(std::move(path)) {
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
    m_thread = std::thread([this] { watch(); });
  }
  ~FifoWatch() {
    m_stop = true;
    m_thread.join();
    unlink(m_path.c_str());
  }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  bool made() const { return m_made; }
  // Whether someone waited in open() to read it.
  bool readerWaited() const { return m_readerWaited; }

 private:
  void watch() {
    while (!m_stop) {
      // Without a reader this fails (ENXIO) at once; with one it succeeds.
      const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        m_readerWaited = true;
        close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string m_path;
  bool m_made = false;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_readerWaited{false};
  std::thread m_thread;
};

}  // namespace velmora::test
