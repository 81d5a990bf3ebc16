#!/usr/bin/env bash
# Configures and builds one build folder:
#   build.sh DIR [--target NAME]... [cmake options...]
# Without --target, everything the configuration holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
targets=()
while [ $# -ge 2 ] && [ "$1" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
