#!/usr/bin/env bash
# Sets up what is missing, builds Velmora and runs the whole test suite twice:
# a normal build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test that caused it.
# The normal build's suite also builds the Debian package and checks it, and
# its real-client tests run once more with ffmpeg 7.1 (Debian 13) and today's
# ffmpeg (Debian unstable), from roots scripts/make-clients.sh makes once.
# Then builds the libFuzzer targets with clang and runs each for a short time
# on its committed corpus (fuzz/README.md). Prints ctest's summary of each
# stage; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup-deps.sh" run test || exit 1

export QT_QPA_PLATFORM=offscreen
# Qt's own dialogs and style, whatever the desktop around asks for.
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
status=0

echo "== Build and test: $root/build"
if "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || status=1
else
  echo "build failed: $root/build"
  status=1
fi

echo "== Real-client tests with each client: $root/build"
not_run="the real-client tests with the newer clients did not run"
made=0
if [ -f "$root/build/CMakeCache.txt" ]; then
  clients=$("$root/scripts/make-clients.sh")
  made=$?
fi
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  echo "$not_run: $root/build was not configured (see the build above)"
  status=1
elif [ $made -ne 0 ]; then
  echo "$not_run: scripts/make-clients.sh failed with status $made (its reason is above)"
  status=1
elif [ -z "$clients" ]; then
  echo "$not_run: scripts/make-clients.sh named no client"
  status=1
else
  # shellcheck disable=SC2086 # one wrapper path a line
  "$root/scripts/test-clients.sh" "$root/build" $clients || status=1
fi

echo "== Build and test under sanitizers: $root/build-sanitize"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON; then
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs" -LE nosanitize || status=1
else
  echo "build failed: $root/build-sanitize"
  status=1
fi

echo "== Build and run the fuzz targets: $root/build-fuzz"
if CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DVELMORA_FUZZ=ON \
     -DVELMORA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
   cmake --build "$root/build-fuzz" --parallel "$jobs" --target fuzz_all; then
  ctest --test-dir "$root/build-fuzz" --output-on-failure -j "$jobs" || status=1
else
  echo "build failed: $root/build-fuzz"
  status=1
fi

if [ $status -eq 0 ]; then
  echo "== All tests passed"
else
  echo "== Some tests FAILED"
fi
exit $status
