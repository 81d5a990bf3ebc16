#!/usr/bin/env bash
# Installs what building and running Velmora needs (if missing), builds the
# program alone in build-app/ (no tests, benchmarks or fuzz targets) and
# starts it. Run it as yourself: it asks sudo only for missing packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Under sudo the build folder would belong to root and the window would run
# as root; neither is wanted for a desktop program.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ]; then
  echo "Run $0 as ${SUDO_USER}, without sudo: it asks for sudo itself when packages are missing." >&2
  exit 1
fi

"$root/scripts/setup-deps.sh" run
"$root/scripts/build.sh" "$root/build-app" --target velmora \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=OFF -DVELMORA_FUZZ=OFF
exec "$root/build-app/bin/velmora" "$@"
