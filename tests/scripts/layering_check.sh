#!/bin/bash
# The floors of src/ link only downward: base <- client <- clearness <-
# conversion <- session <- ui <- app. Fails when a file includes a header of a higher
# floor, when base includes anything of ours but base itself, or when src/
# holds a folder that is no floor (its files would go unchecked).
#   layering_check.sh SRC_DIR     check a source tree
#   layering_check.sh --self-test check that the check catches what it should
set -u

floors=(base client clearness conversion session ui app)

rank() {
  local i
  for i in "${!floors[@]}"; do
    [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

# check SRC_DIR: prints each upward include and each unknown folder,
# returns 1 when there is one.
check() {
  local src=$1 bad=0 floor file line target folder dir
  for dir in "$src"/*/; do
    [ -d "$dir" ] || continue
    folder=$(basename "$dir")
    if [ "$(rank "$folder")" -lt 0 ]; then
      echo "$src/$folder: a folder that is no floor"
      bad=1
    fi
  done
  for floor in "${floors[@]}"; do
    [ -d "$src/$floor" ] || continue
    local own
    own=$(rank "$floor")
    while IFS= read -r file; do
      while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
        if [[ $target == */* ]]; then
          folder=${target%%/*}
        elif [ -e "$(dirname "$file")/$target" ]; then
          continue  # beside the file: its own floor
        else
          folder=generated  # e.g. Version.h, made by the build
        fi
        if [ "$floor" = base ] && [ "$folder" != base ]; then
          echo "$file: base includes \"$target\""
          bad=1
        elif [ "$folder" != generated ] && [ "$(rank "$folder")" -gt "$own" ]; then
          echo "$file: $floor includes \"$target\" of a higher floor"
          bad=1
        fi
      done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    done < <(find "$src/$floor" -type f \( -name '*.h' -o -name '*.cpp' \))
  done
  return $bad
}

self_test() {
  local status=0
  tmp=$(mktemp -d) || exit 1
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp"/{base,client,clearness,conversion,session,ui,app}
  echo '#include "Near.h"' >"$tmp/base/A.cpp"
  touch "$tmp/base/Near.h"
  echo '#include "base/A.h"' >"$tmp/client/B.cpp"
  echo '#include "client/B.h"' >"$tmp/conversion/C.cpp"
  echo '#include "conversion/C.h"' >"$tmp/session/S.cpp"
  echo '#include "session/S.h"' >"$tmp/ui/D.cpp"
  echo '#include "ui/D.h"' >"$tmp/app/E.cpp"
  echo '#include "Version.h"' >"$tmp/ui/F.cpp"
  check "$tmp" >/dev/null || { echo "self-test: a sound tree was refused"; status=1; }

  local upward
  for upward in 'base:#include "client/X.h"' 'base:#include "Version.h"' \
                'client:#include "clearness/X.h"' 'clearness:#include "conversion/X.h"' \
                'conversion:#include "session/X.h"' 'session:#include "ui/X.h"' \
                'conversion:#include "ui/X.h"' 'clearness:  #  include "app/X.h"' \
                'ui:#include "app/X.h"'; do
    local floor=${upward%%:*}
    echo "${upward#*:}" >"$tmp/$floor/Up.h"
    check "$tmp" >/dev/null && { echo "self-test: missed $floor -> ${upward#*:}"; status=1; }
    rm "$tmp/$floor/Up.h"
  done

  mkdir "$tmp/extra"
  echo '#include "app/X.h"' >"$tmp/extra/Z.cpp"
  check "$tmp" >/dev/null && { echo "self-test: missed a folder that is no floor"; status=1; }
  rm -r "$tmp/extra"
  check "$tmp" >/dev/null || { echo "self-test: a sound tree was refused at the end"; status=1; }
  [ $status = 0 ] && echo "self-test passed"
  return $status
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit
fi
[ -d "${1:-}" ] || { echo "usage: $0 SRC_DIR | --self-test" >&2; exit 2; }
check "$1" && echo "every folder is a floor, and no include points to a higher floor"
