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
#   make-clients.sh --mirror  print the mirror the roots would come from
#
# The roots live outside the clone, once per machine:
#   $VELMORA_CLIENTS_DIR, else /var/cache/velmora-clients as root,
#   else ~/.cache/velmora-clients.
# The mirror is the one this machine's apt uses, or $VELMORA_MIRROR.
# Making a root needs root: sudo is asked when we are not. Every way out
# but success says on standard error, in one line at least, why it failed.
set -Eeuo pipefail
# What no message below foresees still ends with a line that names it.
# shellcheck disable=SC2154 # failed is set by the trap itself
trap 'failed=$?; echo "make-clients: stopped: \"$BASH_COMMAND\" failed with status $failed (line $LINENO)" >&2' ERR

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

fail() {
  echo "make-clients: $*" >&2
  exit 1
}

if [ "${1:-}" = --list ]; then
  for suite in "${SUITES[@]}"; do
    w=$(wrapper_of "$suite")
    client_works "$w" && echo "$w"
  done
  exit 0
fi

# The first Debian main archive in apt's sources, read in apt's own order
# (sources.list, then sources.list.d's *.list and *.sources files by name), in
# either form: one-line entries, [options] included, and deb822 stanzas. An
# entry counts when it is enabled, of type deb, with the component main and a
# suite that is not a security one, and its URI is http(s) with a path ending
# in /debian (deb.debian.org/debian and its mirrors; not debian-security, not
# a third party's .../linux/debian with its own components, not
# archive.debian.org, which holds only old releases). A mirror+file: URI
# stands for the first such URI in the file it names. Prints nothing when no
# entry counts. $VELMORA_APT_ROOT is the folder apt's etc/ lies in (/).
apt_mirror() {
  local root=${VELMORA_APT_ROOT:-} f
  local files=()
  # apt sorts the folder's names bytewise.
  local LC_ALL=C
  for f in "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*; do
    case $f in
      *.list | *.sources) [ -f "$f" ] && [ -r "$f" ] && files+=("$f") ;;
    esac
  done
  [ ${#files[@]} -ne 0 ] || return 0
  awk -v root="$root" '
    function main_archive(uri) {
      return uri ~ /^https?:\/\/[^\/]+(\/[^\/]+)*\/debian\/?$/ &&
             uri !~ /^https?:\/\/([^\/@]*@)?archive\.debian\.org[:\/]/
    }
    # The first main archive URI uri stands for, or "".
    function resolve(uri,   file, line, n, w) {
      if (uri !~ /^mirror\+file:/) return main_archive(uri) ? uri : ""
      file = uri
      sub(/^mirror\+file:(\/\/)?/, "", file)
      while ((getline line < (root file)) > 0) {
        sub(/#.*/, "", line)
        n = split(line, w, /[ \t]+/)
        if (n == 0) continue
        line = (w[1] == "" ? w[2] : w[1])
        if (main_archive(line)) { close(root file); return line }
      }
      close(root file)
      return ""
    }
    function has_word(list, word,   n, w, i) {
      n = split(list, w, /[ \t]+/)
      for (i = 1; i <= n; i++) if (w[i] == word) return 1
      return 0
    }
    function ordinary_suite(list,   n, w, i) {
      n = split(list, w, /[ \t]+/)
      for (i = 1; i <= n; i++)
        if (w[i] != "" && w[i] !~ /(-security|\/updates)$/) return 1
      return 0
    }
    function found(uri) {
      sub(/\/$/, "", uri)
      print uri
      done = 1
      exit
    }
    # deb822: one stanza, its fields lower-cased by name.
    function stanza_end(   n, w, i, uri) {
      if (in_stanza && has_word(field["types"], "deb") &&
          field["enabled"] !~ /^[ \t]*(no|false|off|without|disable|0)[ \t]*$/ &&
          has_word(field["components"], "main") && ordinary_suite(field["suites"])) {
        n = split(field["uris"], w, /[ \t]+/)
        for (i = 1; i <= n; i++)
          if (w[i] != "" && (uri = resolve(w[i])) != "") found(uri)
      }
      split("", field)
      in_stanza = 0
      name = ""
    }
    FNR == 1 { stanza_end(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 {
      sub(/\r$/, "")
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
      if ($0 ~ /^[ \t]/) {  # a continued field
        if (name != "") field[name] = field[name] " " $0
        next
      }
      i = index($0, ":")
      if (i == 0) next
      name = tolower(substr($0, 1, i - 1))
      field[name] = substr($0, i + 1)
      in_stanza = 1
      next
    }
    {  # one-line: type [options] uri suite component...
      line = $0
      sub(/\r$/, "", line)
      sub(/#.*/, "", line)
      n = split(line, w, /[ \t]+/)
      i = (w[1] == "" ? 2 : 1)
      if (w[i] != "deb") next
      i++
      if (w[i] ~ /^\[/) {
        while (i <= n && w[i] !~ /\]$/) i++
        i++
      }
      uri = w[i]
      suite = w[i + 1]
      components = ""
      for (j = i + 2; j <= n; j++) components = components " " w[j]
      if (has_word(components, "main") && ordinary_suite(suite) &&
          (uri = resolve(uri)) != "") found(uri)
    }
    END { if (!done) stanza_end() }
  ' "${files[@]}"
}

if [ "${1:-}" = --mirror ]; then
  mirror=${VELMORA_MIRROR:-$(apt_mirror)}
  [ -n "$mirror" ] || fail "no Debian mirror in apt's sources; set VELMORA_MIRROR"
  echo "$mirror"
  exit 0
fi
[ $# -eq 0 ] || fail "usage: $0 [--list | --mirror]"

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

# Ends a maker's partial root; a /proc mount left in it by an interrupted run
# goes first, and rm never crosses into a mount.
drop_partial() {
  umount "$1/proc" 2>/dev/null || true
  rm -rf --one-file-system "$1"
}

make_root() {
  local suite=$1 mirror=$2
  local root=$cache/$suite
  local work=$root.partial log=$cache/$suite.log
  drop_partial "$work"
  echo "make-clients: making $root from $mirror (a few minutes, once per machine)" >&2
  if ! debootstrap --variant=minbase "$suite" "$work" "$mirror" >"$log" 2>&1; then
    drop_partial "$work"
    fail "cannot make the $suite root with debootstrap from $mirror: $(tail -n 1 "$log"); see $log"
  fi
  cp /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true
  if ! mount -t proc proc "$work/proc" 2>>"$log"; then
    drop_partial "$work"
    fail "cannot mount /proc in the $suite root (needs root with mount rights); see $log"
  fi
  local ok=0
  chroot "$work" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends ffmpeg >>"$log" 2>&1 && ok=1
  chroot "$work" apt-get clean >/dev/null 2>&1 || true
  umount "$work/proc" 2>>"$log" || fail "cannot unmount $work/proc; see $log"
  if [ $ok -eq 0 ]; then
    drop_partial "$work"
    fail "cannot install ffmpeg in the $suite root: $(tail -n 1 "$log"); see $log"
  fi
  rm -rf --one-file-system "$root"
  mv "$work" "$root" || fail "cannot move $work to $root"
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
  mkdir -p "$cache" || fail "cannot make the folder $cache"
  # One maker at a time; a second one waits, then finds the roots made.
  exec 9>"$cache/.lock" || fail "cannot open $cache/.lock"
  flock 9 || fail "cannot lock $cache/.lock"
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
    write_wrapper "$cache/$suite" "$wrapper" || fail "cannot write the wrapper $wrapper"
    client_works "$wrapper" || fail "the $suite client does not start: $wrapper"
  done
fi

for suite in "${SUITES[@]}"; do
  wrapper_of "$suite"
done
