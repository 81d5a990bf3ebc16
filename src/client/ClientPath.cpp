/*
 * Locates the client under a base directory: the VELMORA_BASE_DIR value when set and non-empty,
 * else the built-in default, taken relative to ProgramDir unless absolute.
 */
#include "ClientPath.h"

#include <cstdlib>

#include "base/ProgramDir.h"

#ifndef VELMORA_DEFAULT_BASE_DIR
#define VELMORA_DEFAULT_BASE_DIR "../lib/velmora"
#endif

namespace velmora {

std::string ClientBaseDir() {
  const char* env = std::getenv("VELMORA_BASE_DIR");
  if (env != nullptr && *env != '\0') return env;
  const std::string def = VELMORA_DEFAULT_BASE_DIR;
  // The relative default "../lib/velmora" becomes ProgramDir()/../lib/velmora; an environment
  // value is used as it stands.
  if (!def.empty() && def.front() == '/') return def;
  return ProgramDir() + "/" + def;
}

std::string ClientPath() {
  return ClientBaseDir() + "/vlmr/client.exe";
}

}  // namespace velmora
