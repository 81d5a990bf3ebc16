#!/usr/bin/env bash
# Runs `make-clients.sh --mirror` on planted apt folders, one per layout apt
# and Debian's tools leave behind, and checks which mirror it finds: the
# first Debian main archive in apt's own order, or a failure that says why.
#
# usage: apt_mirror_check.sh SCRIPT
set -uo pipefail

script=$1
work=$(mktemp -d /tmp/velmora-apt-mirror.XXXXXX) || { echo "FAIL: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
root=

# layout NAME: a fresh apt root for the next case.
layout() {
  root=$work/$(tr -c 'a-zA-Z0-9\n' _ <<<"$1")
  mkdir -p "$root/etc/apt"
}
# plant PATH: a file of the current root, from standard input.
plant() {
  mkdir -p "$(dirname "$root/$1")"
  cat >"$root/$1"
}
# expect NAME MIRROR: the mirror found, or none ("").
expect() {
  local name=$1 want=$2 out err status
  out=$(env -u VELMORA_MIRROR VELMORA_APT_ROOT="$root" bash "$script" --mirror 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  if [ -n "$want" ]; then
    if [ $status -ne 0 ] || [ "$out" != "$want" ] || [ -n "$err" ]; then
      echo "FAIL: $name: found '$out' (status $status), wanted $want"
      [ -z "$err" ] || sed 's/^/    /' <<<"$err"
      failures=$((failures + 1))
      return
    fi
  elif [ $status -eq 0 ] || [ -n "$out" ] || ! grep -q "^make-clients: no Debian mirror" <<<"$err"; then
    echo "FAIL: $name: found '$out' (status $status), wanted none, said so on stderr"
    [ -z "$err" ] || sed 's/^/    /' <<<"$err"
    failures=$((failures + 1))
    return
  fi
  echo "ok: $name"
}

deb=http://deb.debian.org/debian

layout "deb822 only, as Debian 13's installer writes it"
plant etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb deb-src
URIs: http://deb.debian.org/debian/
Suites: trixie trixie-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://security.debian.org/debian-security/
Suites: trixie-security
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
expect "deb822 only" $deb

layout "one-line sources.list, empty sources.list.d (debootstrap)"
plant etc/apt/sources.list <<<"deb $deb trixie main"
mkdir -p "$root/etc/apt/sources.list.d"
expect "one-line only, empty sources.list.d" $deb

layout "one-line sources.list, no sources.list.d at all"
plant etc/apt/sources.list <<<"deb http://ftp.de.debian.org/debian/ bookworm main"
expect "one-line only, no sources.list.d" http://ftp.de.debian.org/debian

layout "Debian 12 installer: security first, deb-src, comments"
plant etc/apt/sources.list <<'EOF'
#deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 NETINST with firmware 20240210-11:28]/ bookworm contrib main non-free-firmware

deb http://security.debian.org/debian-security bookworm-security main non-free-firmware
deb-src http://ftp.nl.debian.org/debian-src-only/debian bookworm main
# deb http://commented.example.org/debian bookworm main
deb http://ftp.nl.debian.org/debian/ bookworm main non-free-firmware   # the archive
deb http://ftp.nl.debian.org/debian/ bookworm-updates main non-free-firmware
EOF
expect "security and deb-src entries before the archive" http://ftp.nl.debian.org/debian

layout "DVD install: the cdrom entry still active"
plant etc/apt/sources.list <<'EOF'
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1 with firmware 20240210-11:28]/ bookworm contrib main non-free-firmware
deb http://security.debian.org/ buster/updates main
deb http://mirror.example.net/debian bookworm main
EOF
expect "cdrom and old security entries" http://mirror.example.net/debian

layout "options in a one-line entry"
plant etc/apt/sources.list.d/debian.list <<'EOF'
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] https://deb.debian.org/debian bookworm main
EOF
expect "[signed-by=...] options, https" https://deb.debian.org/debian

layout "options with spaces inside the brackets, tabs between words"
plant etc/apt/sources.list <<<$'\tdeb [ arch=amd64,i386 trusted=yes ]\thttp://deb.example.com/debian\tsid\tmain contrib'
expect "[ options ] with spaces and tabs" http://deb.example.com/debian

layout "both forms: sources.list first, as apt reads them"
plant etc/apt/sources.list <<<"deb http://ftp.fr.debian.org/debian trixie main"
plant etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
EOF
expect "both forms" http://ftp.fr.debian.org/debian

layout "both forms, sources.list only comments (after apt modernize-sources)"
plant etc/apt/sources.list <<'EOF'
# Debian sources have moved from this file to /etc/apt/sources.list.d/debian.sources
#deb http://ftp.fr.debian.org/debian trixie main
EOF
plant etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
EOF
plant etc/apt/sources.list.bak <<<"deb http://ftp.fr.debian.org/debian trixie main"
expect "commented sources.list beside deb822" $deb

layout "sources.list.d in name order; files apt ignores"
plant etc/apt/sources.list.d/50-other.list <<<"deb http://second.example.org/debian trixie main"
plant etc/apt/sources.list.d/10-local.sources <<'EOF'
Types: deb
URIs: http://first.example.org/debian
Suites: trixie
Components: main
EOF
plant etc/apt/sources.list.d/00-old.list.save <<<"deb http://saved.example.org/debian trixie main"
plant etc/apt/sources.list.d/01-old.sources.disabled <<'EOF'
Types: deb
URIs: http://disabled.example.org/debian
Suites: trixie
Components: main
EOF
expect "name order, .save and .disabled ignored" http://first.example.org/debian

layout "a third party's repository sorts first"
plant etc/apt/sources.list.d/docker.list <<'EOF'
deb [arch=amd64 signed-by=/etc/apt/keyrings/docker.asc] https://download.docker.com/linux/debian bookworm stable
EOF
plant etc/apt/sources.list.d/archive.list <<<"deb http://archive.debian.org/debian buster main"
plant etc/apt/sources.list.d/virtualbox.list <<<"deb http://download.virtualbox.org/virtualbox/debian bookworm contrib"
plant etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
EOF
expect "third-party .../debian and archive.debian.org skipped" $deb

layout "deb822: disabled, deb-src only and security stanzas first"
plant etc/apt/sources.list.d/debian.sources <<'EOF'
# The local mirror is down for now.
Types: deb
URIs: http://local.example.org/debian
Suites: trixie
Components: main
Enabled: no

Types: deb-src
URIs: http://src.example.org/debian
Suites: trixie
Components: main

Types: deb
URIs: http://security.example.org/debian
Suites: trixie-security
Components: main

Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Enabled: yes
EOF
expect "deb822 stanzas that do not count" $deb

layout "deb822: inline key, lower-case names, folded URIs, no final newline"
printf '%s\n' \
  'types: deb' \
  'uris: https://repo.example.com/apt' \
  '  http://ftp.at.debian.org/debian' \
  'suites: trixie' \
  'components: main' \
  'signed-by:' \
  ' -----BEGIN PGP PUBLIC KEY BLOCK-----' \
  ' .' \
  ' URIs: http://inside.the.key.example.org/debian' \
  ' -----END PGP PUBLIC KEY BLOCK-----' | head -c -1 | plant etc/apt/sources.list.d/at.sources
expect "deb822 field forms" http://ftp.at.debian.org/debian

layout "cloud image: mirror+file URIs"
plant etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: mirror+file:///etc/apt/mirrors/debian-security.list
Suites: trixie-security
Components: main

Types: deb deb-src
URIs: mirror+file:///etc/apt/mirrors/debian.list
Suites: trixie trixie-updates trixie-backports
Components: main
EOF
plant etc/apt/mirrors/debian.list <<'EOF'
# Mirrors, best first.

https://cdn.example.net/debian	priority:1
https://deb.debian.org/debian
EOF
plant etc/apt/mirrors/debian-security.list <<<"https://deb.debian.org/debian-security"
expect "mirror+file: in deb822" https://cdn.example.net/debian

layout "mirror+file: one-line, its file missing, then a plain entry"
plant etc/apt/sources.list <<'EOF'
deb mirror+file:/etc/apt/mirrors/gone.list trixie main
deb mirror+file:/etc/apt/mirrors/debian.list trixie main
EOF
plant etc/apt/mirrors/debian.list <<<"http://ftp.se.debian.org/debian/"
expect "mirror+file: one-line, missing file skipped" http://ftp.se.debian.org/debian

layout "Windows line ends"
printf 'deb http://ftp.uk.debian.org/debian trixie main\r\n' | plant etc/apt/sources.list
expect "CRLF line ends" http://ftp.uk.debian.org/debian

layout "none at all"
rmdir "$root/etc/apt"
expect "no apt folder" ""

layout "only entries that do not count"
plant etc/apt/sources.list <<'EOF'
deb-src http://deb.debian.org/debian trixie main
deb http://security.debian.org/debian-security trixie-security main
deb http://security.example.org/debian trixie-security main
deb http://deb.debian.org/debian ./
deb mirror+http://mirrors.example.org/list.txt trixie main
deb tor+http://deb.debian.org/debian trixie main
EOF
plant etc/apt/sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Enabled: no
EOF
expect "no entry counts" ""

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
