#pragma once

#include <QByteArray>
#include <cstdlib>
#include <optional>

namespace velmora::test {

// Sets an environment variable (or unsets it, for a null value) for as long
// as the object lives, and puts back what was there.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = QByteArray(old);
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    if (m_old)
      setenv(m_name, m_old->constData(), 1);
    else
      unsetenv(m_name);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* m_name;
  std::optional<QByteArray> m_old;
};

}  // namespace velmora::test
