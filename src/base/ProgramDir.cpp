/*
 * Reads /proc/self/exe, doubling the buffer until the link fits, then cuts at the last slash; a
 * program at the root gives "/", a failed read ".".
 */
#include "ProgramDir.h"

#include <unistd.h>

#include <vector>

namespace velmora {

std::string ProgramDir() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return ".";
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      const size_t slash = path.rfind('/');
      return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace velmora
