#pragma once

#include <QByteArray>
#include <cstdlib>
#include <optional>

namespace velmora::test {

// Sets (or, with no value, removes) an environment variable for a scope and
// puts back what was there.
class EnvScope {
 public:
  EnvScope(const char* name, std::optional<QByteArray> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = QByteArray(old);
    if (value)
      setenv(name, value->constData(), 1);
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
