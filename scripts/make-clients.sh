#!/usr/bin/env bash
# Makes the newer ffmpeg clients the test command tries besides the system's
# own: minimal Debian roots of trixie (ffmpeg 7.1) and sid (today's ffmpeg),
# each with ffmpeg installed, and a wrapper per root that runs the root's
# ffmpeg with the root's libraries on this machine. The wrapper execs the
# root's dynamic loader, so its pid, exit status and signals are ffmpeg's own
# and host paths work unchanged.
#
#   make-clients.sh           make what is missing, then print one wrapper path a line
#   make-clients.sh --list    print the wrappers already made, make nothing
#
# The roots live outside the clone, once per machine:
#   $VELMORA_CLIENTS_DIR, else /var/cache/velmora-clients as root,
#   else ~/.cache/velmora-clients.
# The mirror is the one this machine's apt uses, or $VELMORA_MIRROR.
# Making a root needs root: sudo is asked when we are not. Exits non-zero
# with a message naming the root when one cannot be made.
set -euo pipefail

# The suites, or $VELMORA_CLIENT_SUITES (e.g. "sid") for some of them.
read -r -a SUITES <<<"${VELMORA_CLIENT_SUITES:-trixie sid}"

if [ -n "${VELMORA_CLIENTS_DIR:-}" ]; then
  cache=$VELMORA_CLIENTS_DIR
elif [ "$(id -u)" -eq 0 ]; then
  cache=/var/cache/velmora-clients
else
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmora-clients
fi

wrapper_of() { echo "$cache/bin/ffmpeg-$1"; }

# A wrapper counts only when the client behind it answers.
client_works() { "$1" -hide_banner -version >/dev/null 2>&1; }

if [ "${1:-}" = --list ]; then
  for suite in "${SUITES[@]}"; do
    w=$(wrapper_of "$suite")
    client_works "$w" && echo "$w"
  done
  exit 0
fi

fail() {
  echo "make-clients: $*" >&2
  exit 1
}

# The first Debian mirror in apt's sources, deb822 or one-line form.
apt_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f"
  done | head -n1 | grep . && return
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' |
    head -n1
}

write_wrapper() {
  local root=$1 wrapper=$2
  local lib=$root/usr/lib/x86_64-linux-gnu
  mkdir -p "$(dirname "$wrapper")"
  # blas and lapack first: the root's libblas.so.3 is an absolute link into
  # /etc/alternatives, which would find the host's, or nothing.
  cat >"$wrapper.tmp" <<EOF
#!/bin/sh
# ffmpeg of $root, run with that root's libraries (scripts/make-clients.sh).
exec "$lib/ld-linux-x86-64.so.2" --inhibit-cache \\
  --library-path "$lib/blas:$lib/lapack:$lib/pulseaudio:$lib" \\
  --argv0 "\$0" "$root/usr/bin/ffmpeg" "\$@"
EOF
  chmod 755 "$wrapper.tmp"
  mv "$wrapper.tmp" "$wrapper"
}

make_root() {
  local suite=$1 mirror=$2 root=$cache/$suite
  local work=$root.partial
  rm -rf "$work"
  echo "make-clients: making $root from $mirror (a few minutes, once per machine)" >&2
  if ! debootstrap --variant=minbase "$suite" "$work" "$mirror" >"$cache/$suite.log" 2>&1; then
    rm -rf "$work"
    fail "cannot make the $suite root with debootstrap from $mirror; see $cache/$suite.log"
  fi
  cp /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true
  mount -t proc proc "$work/proc"
  local ok=0
  chroot "$work" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends ffmpeg >>"$cache/$suite.log" 2>&1 && ok=1
  chroot "$work" apt-get clean >/dev/null 2>&1 || true
  umount "$work/proc"
  if [ $ok -eq 0 ]; then
    rm -rf "$work"
    fail "cannot install ffmpeg in the $suite root; see $cache/$suite.log"
  fi
  rm -rf "$root"
  mv "$work" "$root"
}

need=()
for suite in "${SUITES[@]}"; do
  client_works "$(wrapper_of "$suite")" || need+=("$suite")
done

if [ ${#need[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    # debootstrap and chroot need root; the roots still land in this user's cache.
    command -v sudo >/dev/null ||
      fail "making the ${need[*]} root(s) needs root (debootstrap, chroot), and sudo is not there: run this once as root"
    echo "make-clients: asking sudo for root to make the ${need[*]} root(s)" >&2
    exec sudo env VELMORA_CLIENTS_DIR="$cache" VELMORA_CLIENT_SUITES="${SUITES[*]}" \
      ${VELMORA_MIRROR:+VELMORA_MIRROR="$VELMORA_MIRROR"} "$0"
  fi
  command -v debootstrap >/dev/null || fail "debootstrap is missing: run scripts/setup-deps.sh test"
  mirror=${VELMORA_MIRROR:-$(apt_mirror)}
  [ -n "$mirror" ] || fail "no Debian mirror in apt's sources; set VELMORA_MIRROR"
  mkdir -p "$cache"
  # One maker at a time; a second one waits, then finds the roots made.
  exec 9>"$cache/.lock"
  flock 9
  # The roots are made side by side: each waits mostly on the network.
  makers=()
  for suite in "${need[@]}"; do
    client_works "$(wrapper_of "$suite")" && continue
    [ -x "$cache/$suite/usr/bin/ffmpeg" ] && continue
    make_root "$suite" "$mirror" &
    makers+=($!)
  done
  made=1
  for pid in "${makers[@]}"; do
    wait "$pid" || made=0
  done
  [ $made -eq 1 ] || fail "a client root could not be made (see above)"
  for suite in "${need[@]}"; do
    wrapper=$(wrapper_of "$suite")
    write_wrapper "$cache/$suite" "$wrapper"
    client_works "$wrapper" || fail "the $suite client does not start: $wrapper"
  done
fi

for suite in "${SUITES[@]}"; do
  wrapper_of "$suite"
done
