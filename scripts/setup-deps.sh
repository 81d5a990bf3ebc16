#!/usr/bin/env bash
# Installs the Debian packages (12 or 13) a set of work needs, if missing:
#   setup-deps.sh run    building and running the program
#   setup-deps.sh test   the test suite besides (compilers for the sanitizer and
#                        fuzz builds, a comma locale, the package and desktop checks)
# With no set named, both. Idempotent: packages already there are left alone,
# and sudo is asked for only when something is missing and we are not root.
set -euo pipefail

# The program's build and its run. The last three are what the Debian package
# recommends: the desktop's own file dialogs, xdg-open for the help page and a
# native Wayland window.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  ffmpeg
  fonts-dejavu-core
  qt6-gtk-platformtheme xdg-utils qt6-wayland
)

# The sanitizer runtime (libclang-rt-N-dev) is added below: its name carries
# the version of the clang Debian installs. debootstrap makes the roots of the
# newer clients (scripts/make-clients.sh). dbus-daemon runs the private
# session bus of the notification test; weston and dbus-daemon hold the
# Wayland session the program is tried in (a headless compositor and the bus
# its windows are worked through).
TEST_PACKAGES=(
  clang
  locales
  dpkg-dev file lintian
  appstream desktop-file-utils
  debootstrap
  weston dbus-daemon
)

usage() {
  echo "usage: $0 [run] [test]" >&2
  exit 2
}

want_run=0
want_test=0
[ $# -eq 0 ] && set -- run test
for set_name in "$@"; do
  case $set_name in
    run) want_run=1 ;;
    test) want_test=1 ;;
    *) usage ;;
  esac
done

# The major version of the clang installed, else of the one apt would
# install; empty when neither knows.
clang_major() {
  local deps
  deps=$(dpkg-query -W -f='${Depends}\n' clang 2>/dev/null) || true
  [[ $deps =~ clang-([0-9]+) ]] || deps=$(apt-cache depends clang 2>/dev/null) || true
  [[ $deps =~ clang-([0-9]+) ]] && echo "${BASH_REMATCH[1]}"
  return 0
}

wanted=()
[ $want_run -eq 1 ] && wanted+=("${RUN_PACKAGES[@]}")
if [ $want_test -eq 1 ]; then
  wanted+=("${TEST_PACKAGES[@]}")
  major=$(clang_major)
  if [ -n "$major" ]; then
    wanted+=("libclang-rt-$major-dev")
  else
    echo "Neither dpkg nor apt knows clang: the sanitizer runtime is left out (run apt-get update)." >&2
  fi
fi

# One query for all of them; a package dpkg has never heard of prints nothing.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null |
  awk '$2 == "ii" { print $1 }') || true
missing=()
for p in "${wanted[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

# The comma locale: the tests show that numbers written for the client keep
# their "." under it.
need_locale=0
if [ $want_test -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_locale=1
fi

[ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ] && exit 0

what=("${missing[@]}")
[ $need_locale -eq 1 ] && what+=("the de_DE.UTF-8 locale")
echo "Missing: ${what[*]}"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Installing them needs root, and sudo is not there: run this once as root." >&2
    exit 1
  fi
  echo "Asking sudo for root to install them."
  as_root=(sudo)
fi

if [ ${#missing[@]} -ne 0 ]; then
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ $need_locale -eq 1 ]; then
  echo "Generating the de_DE.UTF-8 locale"
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
