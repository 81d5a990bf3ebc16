#!/usr/bin/env bash
# The desktop entry and the AppStream metadata as the install ships them:
# both validators pass without a remark, and the two agree with each other,
# with the icons, with the program's version and with the screenshot the
# tests made.
#
# usage: desktop_metadata_check.sh SOURCE_DIR VERSION SCREENSHOT
set -uo pipefail

source_dir=$1
version=$2
screenshot=$3
resources=$source_dir/resources
id=org.example.velmora
metainfo=$resources/$id.metainfo.xml
desktop=$resources/velmora.desktop
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
  echo "$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
}

# xml_text TAG: the text of the first <TAG ...>text</TAG> in the metainfo.
xml_text() { sed -n "s:.*<$1\\( [^>]*\\)\\{0,1\\}>\\([^<]*\\)</$1>.*:\\2:p" "$metainfo" | head -n 1; }
xml_attr() { sed -n "s:.*<$1 [^>]*$2=\"\\([^\"]*\\)\".*:\\1:p" "$metainfo" | head -n 1; }

for tool in desktop-file-validate appstreamcli; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-deps.sh test installs it)"; exit 1; }
done

# --- the validators -----------------------------------------------------------

# desktop-file-validate exits 0 on warnings and hints: any output is a remark.
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate has remarks on $desktop:"
  echo "$out"
fi
# The metainfo names its developer as AppStream 1.0 asks (Debian 13). The
# AppStream of Debian 12 (0.16) predates that tag and only remarks that it
# does not know it: that one remark is no fault there.
appstream_major=$(appstreamcli --version | sed -n 's/.*version: *\([0-9]*\)\..*/\1/p')
if ! out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1); then
  others=$(grep -E '^[EWIP]: ' <<<"$out" | grep -vE '^I: [^ ]+: unknown-tag developer$')
  if [ "${appstream_major:-0}" -ge 1 ] || [ -n "$others" ] || ! grep -q '^[EWIP]: ' <<<"$out"; then
    fail "appstreamcli validate has remarks on $metainfo:"
    echo "$out"
  fi
fi

# --- what the two files say of each other and of the install -------------------

[ "$(xml_text id)" = "$id" ] || fail "the metainfo's id is '$(xml_text id)', its file name says $id"
launchable=$(xml_text launchable)
[ "$launchable" = "$(basename "$desktop")" ] ||
  fail "the metainfo launches '$launchable', the installed desktop entry is $(basename "$desktop")"
entry() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
[ "$(xml_text binary)" = "$(entry Exec | cut -d ' ' -f 1)" ] ||
  fail "the metainfo provides '$(xml_text binary)', the desktop entry runs '$(entry Exec)'"
[ "$(xml_text name)" = "$(entry Name)" ] ||
  fail "the metainfo's name '$(xml_text name)' is not the desktop entry's '$(entry Name)'"

# "Open With": the entry takes one file, and both files list the same types,
# among them one for each type the open dialog accepts.
[ "$(entry Exec)" = "$(xml_text binary) %f" ] ||
  fail "the desktop entry runs '$(entry Exec)', not '$(xml_text binary) %f'"
desktop_types=$(entry MimeType | tr ';' '\n' | sed '/^$/d' | sort)
metainfo_types=$(sed -n 's:.*<mediatype>\([^<]*\)</mediatype>.*:\1:p' "$metainfo" | sort)
[ -n "$desktop_types" ] && [ "$desktop_types" = "$metainfo_types" ] ||
  fail "the desktop entry's MimeType ($(echo $desktop_types)) and the metainfo's mediatypes ($(echo $metainfo_types)) differ"
for type in video/mp4 video/x-matroska video/webm video/quicktime video/x-msvideo video/mpeg \
  video/x-ms-wmv video/x-flv video/mp2t video/x-ms-asf; do
  grep -qx "$type" <<<"$desktop_types" || fail "the desktop entry does not list $type"
done

icon=$(entry Icon)
grep -q "<svg" "$resources/$icon.svg" 2>/dev/null || fail "no scalable icon $resources/$icon.svg"
for size in 16 32 48 64 256; do
  png=$resources/icons/${size}x${size}/$icon.png
  [ -f "$png" ] && [ "$(png_size "$png")" = "${size}x${size}" ] ||
    fail "$png is missing or not ${size}x${size} (it is $(png_size "$png" 2>/dev/null))"
done
[ "$(png_size "$resources/$icon.png")" = 128x128 ] || fail "$resources/$icon.png is not 128x128"

release=$(xml_attr release version)
[ "$release" = "$version" ] ||
  fail "the metainfo's newest release is '$release', the program is $version: add a <release>"

# The screenshot entry gives the size of the picture the tests make.
if [ -s "$screenshot" ]; then
  declared="$(xml_attr image width)x$(xml_attr image height)"
  [ "$declared" = "$(png_size "$screenshot")" ] ||
    fail "the metainfo's screenshot is declared $declared, the window renders $(png_size "$screenshot") ($screenshot)"
else
  fail "no screenshot at $screenshot (tst_screenshot makes it)"
fi

[ $failures -eq 0 ] || exit 1
echo "ok: desktop entry and AppStream metadata of $id $version"
