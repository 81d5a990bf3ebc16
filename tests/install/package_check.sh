#!/usr/bin/env bash
# Builds the Debian package from a build folder (cpack -G DEB) into a
# temporary folder and checks it: its name, its control fields, its exact
# file list, lintian (no error, and no warning but the one accepted below),
# and that the program unpacked from it starts to its main window with the
# client its own tree names.
#
# usage: package_check.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail

cpack=$1
build=$2
source_dir=$3
version=$4
wait_limit=60  # seconds for the program to show its main window
# shellcheck source=program_run.sh
. "$(dirname "$0")/program_run.sh"

# The client link names the ffmpeg package's program by its absolute path, so
# that it holds wherever the tree is unpacked (this check, relocated copies);
# lintian would have it relative within /usr.
accepted_warnings='absolute-symlink-in-top-level-folder /usr/bin/ffmpeg [usr/lib/velmora/vlmr/client.exe]'

umask 022  # the package's files and folders get the permissions Debian wants

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v $tool >/dev/null || fail "$tool is missing (scripts/setup-deps.sh test installs it)"
done

work=$(mktemp -d /tmp/velmora-package.XXXXXX) || fail "cannot create a temporary folder"
pid=
trap 'stop_if_running; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# --- the package --------------------------------------------------------------

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
deb=$work/out/velmora_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"); it made: $(cd "$work/out" && ls ./*.deb)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Recommends)" = "qt6-gtk-platformtheme, xdg-utils, qt6-wayland" ] ||
  fail "Recommends is '$(field Recommends)'"
# Depends: ffmpeg, and the libraries the program links (from dpkg-shlibdeps).
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
# Debian 13's Qt core library is libqt6core6t64 (the 64-bit time rename),
# which provides the old name: either form is the library.
for needed in ffmpeg libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF -e "$needed" -e "${needed}t64" <<<"$depends" || fail "Depends lacks $needed: $(field Depends)"
done

# Every file and link, and nothing else (a stray build product would show here).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 ($7 == "->" ? " -> " $8 : "") }' | sort >"$work/files"
sort >"$work/expected" <<'LIST'
./usr/bin/velmora
./usr/lib/velmora/vlmr/client.exe -> /usr/bin/ffmpeg
./usr/share/applications/velmora.desktop
./usr/share/doc/velmora/changelog.gz
./usr/share/doc/velmora/copyright
./usr/share/icons/hicolor/128x128/apps/velmora.png
./usr/share/icons/hicolor/16x16/apps/velmora.png
./usr/share/icons/hicolor/256x256/apps/velmora.png
./usr/share/icons/hicolor/32x32/apps/velmora.png
./usr/share/icons/hicolor/48x48/apps/velmora.png
./usr/share/icons/hicolor/64x64/apps/velmora.png
./usr/share/icons/hicolor/scalable/apps/velmora.svg
./usr/share/man/man1/velmora.1.gz
./usr/share/metainfo/org.example.velmora.metainfo.xml
./usr/share/velmora/help/index.html
LIST
if ! diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
  cat "$work/files.diff" >&2
  fail "the package's files differ from the list above (- wanted, + found)"
fi

changelog_version=$(sed -n '1s/^velmora (\([^)]*\)).*/\1/p' "$source_dir/resources/debian/changelog")
[ "$changelog_version" = "$version" ] ||
  fail "resources/debian/changelog's newest entry is '$changelog_version', the package is $version: add an entry"

# --- lintian ------------------------------------------------------------------

lintian --fail-on error "$deb" >"$work/lintian.log" 2>"$work/lintian.err"
status=$?
cat "$work/lintian.log"
[ $status -eq 0 ] || { cat "$work/lintian.err" >&2; fail "lintian reports errors (status $status)"; }
unexpected=$(grep '^W: ' "$work/lintian.log" | sed 's/^W: velmora: //' | grep -vxF "$accepted_warnings")
[ -z "$unexpected" ] || fail "lintian warns beyond the accepted warning: $unexpected"

# --- the unpacked program -----------------------------------------------------

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
program=$work/root/usr/bin/velmora
client=$work/root/usr/lib/velmora/vlmr/client.exe
make_home "$work/home"
run_program "$work/run.log"
wait_shown "$work/run.log"
used=$(used_client "$work/run.log")
[ -n "$used" ] && [ "$(realpath -s -m "$used")" = "$(realpath -s "$client")" ] ||
  fail "the unpacked program ran '$used', not the client of its own tree $client"
stop_program
echo "ok: $(basename "$deb") unpacked starts to its main window with $used"
