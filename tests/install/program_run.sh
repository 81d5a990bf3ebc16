# shellcheck shell=bash
# Starting an installed copy of the program the way a user would, and
# waiting for its main window; sourced by the install and package checks.
#
# The caller sets: program (the binary), run_home (a home folder from
# make_home), wait_limit (seconds for the main window), and defines fail().
# run_program sets pid.

make_home() {
  run_home=$1
  mkdir -p "$run_home/cache" "$run_home/runtime"
  chmod 700 "$run_home/runtime"  # Qt refuses a runtime folder others can enter
}

# run_program LOG [COMMAND PREFIX...]: starts the program in the background
# from /, with no VELMORA_BASE_DIR, so that it must find its client through
# its own layout.
run_program() {
  local log=$1
  shift
  : >"$log"
  (
    cd / &&
      exec env -u VELMORA_BASE_DIR -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=offscreen \
        QT_LOGGING_RULES="velmora.startup.debug=true;velmora.client.debug=true" \
        HOME="$run_home" XDG_CACHE_HOME="$run_home/cache" XDG_RUNTIME_DIR="$run_home/runtime" \
        "$@" "$program"
  ) >"$log" 2>&1 &
  pid=$!
}

# running: whether the program started last still runs (a zombie does not).
running() {
  local state
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) && [ "$state" != Z ]
}

# wait_shown LOG: until the program logs that its main window is up.
wait_shown() {
  local log=$1 waited=0
  while ! grep -q "main window shown" "$log"; do
    if grep -q "client check failed" "$log"; then
      cat "$log" >&2
      fail "$program did not pass its client check (log above)"
    fi
    if ! running; then
      wait "$pid"
      local status=$?
      cat "$log" >&2
      fail "$program ended (status $status) before showing its main window"
    fi
    if [ $waited -ge $((wait_limit * 10)) ]; then
      cat "$log" >&2
      fail "$program did not show its main window within $wait_limit s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# used_client LOG: the client the program ran first, as it logged it.
used_client() {
  sed -n 's/^velmora.client: \([^ ]*\).*/\1/p' "$1" | head -n 1
}

# stop_program: SIGTERM, then it must be gone within 5 s.
stop_program() {
  kill -TERM "$pid" 2>/dev/null
  local waited=0
  while running; do
    [ $waited -lt 50 ] || fail "$program still runs 5 s after SIGTERM"
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$pid" 2>/dev/null
  pid=
}

# stop_if_running: for a trap on exit.
stop_if_running() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
}
