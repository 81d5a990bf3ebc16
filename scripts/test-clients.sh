#!/usr/bin/env bash
# Runs the real-client tests of a build once more with other ffmpeg clients:
# the test functions named real* of each test labelled realclient, with
# VELMORA_TEST_CLIENT naming the client. Says which client versions the
# real-client tests ran with, the build's own (run by its ctest) included.
#
#   test-clients.sh BUILD_DIR CLIENT...
#
# A client of the same version as the build's own is not run twice. Exits
# non-zero when any run fails or no client is given.
set -uo pipefail
build=$1
shift
[ $# -gt 0 ] || { echo "test-clients: no client given" >&2; exit 1; }
jobs=$(nproc)
# Headless, with Qt's own style, as ctest runs them.
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
logs=$build/test-clients
rm -rf "$logs"
mkdir -p "$logs"

version_of() { "$1" -hide_banner -version 2>/dev/null | sed -n '1s/^ffmpeg version \([^ ]*\).*/\1/p'; }

own=$(sed -n 's/^VELMORA_FFMPEG:[A-Z]*=//p' "$build/CMakeCache.txt")
own_version=$(version_of "$own")
tests=$(ctest --test-dir "$build" -N -L realclient | sed -n 's/^ *Test *#[0-9]*: *//p')
[ -n "$tests" ] || { echo "test-clients: no test labelled realclient in $build" >&2; exit 1; }

# run_one CLIENT VERSION TEST: its real* functions, output in a log of its own.
run_one() {
  local client=$1 version=$2 name=$3
  local bin=$build/tests/$name log=$logs/$version-$name.log
  local functions
  functions=$("$bin" -functions 2>/dev/null | sed -n 's/^\(real[A-Za-z0-9_]*\)()$/\1/p')
  if [ -z "$functions" ]; then
    echo "  $version $name: no real* functions" >"$log"
    return 0
  fi
  # shellcheck disable=SC2086 # one word per function
  if VELMORA_TEST_CLIENT=$client timeout 600 "$bin" $functions >"$log.out" 2>&1; then
    echo "  $version $name: passed ($(echo $functions | wc -w) functions)" >"$log"
  else
    { echo "  $version $name: FAILED"; sed 's/^/    /' "$log.out"; } >"$log"
    return 1
  fi
}

status=0
ran=("$own_version ($own, the build's own: its ctest above)")
pids=()
for client in "$@"; do
  version=$(version_of "$client")
  if [ -z "$version" ]; then
    echo "test-clients: $client does not start" >&2
    status=1
    continue
  fi
  if [ "$version" = "$own_version" ]; then
    echo "  $version ($client) is the build's own version: not run twice"
    continue
  fi
  ran+=("$version ($client)")
  for name in $tests; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$client" "$version" "$name" &
    pids+=($!)
  done
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
cat "$logs"/*.log 2>/dev/null | grep -v '^$'

echo "Real-client tests ran with ffmpeg:"
printf '  %s\n' "${ran[@]}"
exit $status
