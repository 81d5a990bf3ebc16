#!/usr/bin/env bash
# Runs scripts/setup-deps.sh against stand-ins for dpkg-query, locale, id,
# sudo, apt-get and localedef, and checks what it would install and how:
# only the named set's missing packages, with sudo only when not root, and
# never anything when all is there.
#
# usage: setup_deps_check.sh SCRIPT
set -uo pipefail

script=$1
work=$(mktemp -d /tmp/velmora-setup-deps.XXXXXX) || { echo "FAIL: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# Only these tools on PATH, so that a real sudo or apt-get can never be reached.
tools=$work/tools
mkdir -p "$tools"
for t in bash env awk grep cat; do
  ln -s "$(command -v "$t")" "$tools/$t"
done

fake() {  # fake NAME BODY
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/fake/$1"
  chmod 755 "$work/fake/$1"
}
mkdir -p "$work/fake"
# FAKE_INSTALLED: the installed packages, one per line.
# FAKE_CLANG: the major version of the clang package, installed or not.
fake dpkg-query 'if [[ $2 == -f=\${Depends}* ]]; then
  grep -qxF clang <<<"$FAKE_INSTALLED" && echo "clang-$FAKE_CLANG (>= $FAKE_CLANG~)"
  exit 0
fi
status=0
for p in "${@:3}"; do
  if grep -qxF "$p" <<<"$FAKE_INSTALLED"; then echo "$p ii "; else status=1; fi
done
exit $status'
fake locale 'printf "%s\n" C C.utf8 $FAKE_LOCALES'
fake apt-cache '[ "$1 $2" = "depends clang" ] && printf "clang\n  Depends: clang-%s\n" "$FAKE_CLANG"'
fake id '[ "$1" = -u ] && echo "$FAKE_UID"'
fake sudo 'VIA_SUDO=1 exec "$@"'
fake apt-get 'echo "${VIA_SUDO:+sudo }apt-get $*" >>"$LOG"'
fake localedef 'echo "${VIA_SUDO:+sudo }localedef $*" >>"$LOG"'

# The package lists as the script holds them.
list() { sed -n "/^$1=(/,/^)/p" "$script" | sed '1d;$d;s/#.*//' | tr -s ' \n' '\n' | sed '/^$/d'; }
run_list=$(list RUN_PACKAGES)
# The sanitizer runtime follows the clang installed, or the one apt would install.
clang=14
test_list=$(list TEST_PACKAGES; echo "libclang-rt-$clang-dev")
all_list=$(printf '%s\n%s\n' "$run_list" "$test_list")
without() { grep -vxF "$1" <<<"$2"; }
# What the script runs for missing packages, with or without sudo in front.
installs() {
  printf '%sapt-get update -q\n%sapt-get install -y -q --no-install-recommends %s' "$1" "$1" \
    "$(tr '\n' ' ' <<<"$2" | sed 's/ $//')"
}

# check NAME UID INSTALLED LOCALES EXPECTED_STATUS EXPECTED_LOG SET...
check() {
  local name=$1 uid=$2 installed=$3 locales=$4 want_status=$5 want_log=$6
  shift 6
  local log=$work/$name.log out=$work/$name.out
  : >"$log"
  env -i PATH="$work/fake:$tools" LOG="$log" FAKE_UID="$uid" FAKE_INSTALLED="$installed" \
    FAKE_LOCALES="$locales" FAKE_CLANG="$clang" bash "$script" "$@" >"$out" 2>&1
  local status=$?
  if [ "$status" -ne "$want_status" ] || [ "$(cat "$log")" != "$want_log" ]; then
    echo "FAIL: $name: status $status (wanted $want_status)"
    echo "  commands run:"; sed 's/^/    /' "$log"
    echo "  wanted:"; sed 's/^/    /' <<<"$want_log"
    echo "  output:"; sed 's/^/    /' "$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# Starting the program must not wait for the test tools, and must bring what it needs.
for p in clang libclang-rt-$clang-dev locales lintian appstream desktop-file-utils weston \
  dbus-daemon debootstrap; do
  if grep -qxF "$p" <<<"$run_list"; then
    echo "FAIL: the run set installs $p, which only the tests use"
    failures=$((failures + 1))
  fi
done
for p in qt6-base-dev ffmpeg qt6-gtk-platformtheme qt6-wayland; do
  if ! grep -qxF "$p" <<<"$run_list"; then
    echo "FAIL: the run set lacks $p"
    failures=$((failures + 1))
  fi
done
# The Wayland session test needs its compositor and bus; without them it
# would be skipped, and CI would never try Wayland.
for p in weston dbus-daemon; do
  if ! grep -qxF "$p" <<<"$(list TEST_PACKAGES)"; then
    echo "FAIL: the test set lacks $p"
    failures=$((failures + 1))
  fi
done

user=1000
check "all there: nothing run, no sudo" $user "$all_list" de_DE.utf8 0 "" run test
check "no set named means both sets" $user "$run_list" de_DE.utf8 0 \
  "$(installs "sudo " "$test_list")"
check "fresh machine, run set: no test tools" $user "" "" 0 \
  "$(installs "sudo " "$run_list")" run
check "run set leaves missing test packages and locale alone" $user "$run_list" "" 0 "" run
check "one package missing: sudo for it alone" $user \
  "$(without qt6-gtk-platformtheme "$all_list")" de_DE.utf8 0 \
  "$(installs "sudo " qt6-gtk-platformtheme)" run test
check "test set: missing locale only" $user "$all_list" "en_US.utf8" 0 \
  "sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8" test
check "as root: no sudo" 0 "$(without ffmpeg "$all_list")" "" 0 \
  "$(installs "" ffmpeg)
localedef -i de_DE -f UTF-8 de_DE.UTF-8" run test
rm "$work/fake/sudo"
check "not root, no sudo: refuses, installs nothing" $user "" "" 1 "" run
check "not root, no sudo, nothing missing: fine" $user "$run_list" "" 0 "" run
fake sudo 'VIA_SUDO=1 exec "$@"'
check "unknown set is refused" $user "" "" 2 "" docs
# Debian 13's clang is 19: its runtime, whether clang is there already or not.
clang=19
check "clang 19 installed: its own runtime" $user "$(without libclang-rt-14-dev "$all_list")" \
  de_DE.utf8 0 "$(installs "sudo " libclang-rt-19-dev)" test
check "clang 19 to come: its own runtime" $user "$run_list" de_DE.utf8 0 \
  "$(installs "sudo " "$(list TEST_PACKAGES; echo libclang-rt-19-dev)")" test
clang=14

# The same, as a real unprivileged user when we are root: no fake id.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  rm "$work/fake/id"
  ln -s "$(command -v id)" "$tools/id"
  log=$work/nobody.log
  touch "$log" && chmod 666 "$log"
  # The script's copy and the folder it runs in are nobody's to read: the
  # clone itself may lie where that user cannot look (under /root).
  install -m 755 "$script" "$work/setup-deps.sh"
  (cd "$work" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    env -i PATH="$work/fake:$tools" LOG="$log" FAKE_INSTALLED="$(without xdg-utils "$run_list")" \
    bash "$work/setup-deps.sh" run >"$work/nobody.out" 2>&1)
  if [ "$(cat "$log")" != "$(installs "sudo " xdg-utils)" ]; then
    echo "FAIL: as user nobody, a missing package was not installed through sudo:"
    cat "$log" "$work/nobody.out"
    failures=$((failures + 1))
  else
    echo "ok: as user nobody, sudo installs the missing package"
  fi
fi

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
