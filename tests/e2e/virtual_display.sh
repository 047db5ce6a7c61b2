# Sourced by the end-to-end runner and the benchmarks: a virtual X display of its own
# (Xvfb, 1920x1080) with a compositor, so transparent windows are drawn as on a desktop.
#   start_virtual_display [LOG]   sets display (":N"), xvfb and compositor
#   stop_virtual_display          ends both

start_virtual_display() {
  local log=${1:-/dev/null} said number
  display=""
  display_lock=""
  # The number is claimed as X servers claim one, with a lock file made only where there
  # is none: tests started at the same moment may try the same number, and servers on one
  # number share files (the compiled keymap) even where each has a network of its own.
  for _ in $(seq 100); do
    number=$((100 + RANDOM % 800))
    if (set -o noclobber; printf '%10d\n' $$ >"/tmp/.X$number-lock") 2>/dev/null; then
      display=":$number"
      display_lock=/tmp/.X$number-lock
      break
    fi
  done
  [ -n "$display" ] || { echo "no free display" >&2; return 1; }
  # Xvfb writes the number once it takes connections. It listens on the abstract socket
  # alone and leaves /tmp/.X11-unix alone.
  said=$(mktemp)
  Xvfb "$display" -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp -nolisten unix 3>"$said" >"$log" 2>&1 &
  xvfb=$!
  local ready=""
  while kill -0 "$xvfb" 2>/dev/null; do
    # A whole line: the number has been written.
    if IFS= read -r number <"$said"; then ready=1; break; fi
    sleep 0.05
  done
  rm -f "$said"
  [ -n "$ready" ] || { echo "the virtual display did not start (see $log)" >&2; stop_virtual_display; return 1; }
  DISPLAY=$display xcompmgr >/dev/null 2>&1 &
  compositor=$!
}

stop_virtual_display() {
  kill ${compositor:-} ${xvfb:-} 2>/dev/null || true
  wait ${compositor:-} ${xvfb:-} 2>/dev/null || true
  if [ -n "${display_lock:-}" ]; then rm -f "$display_lock"; fi
  display_lock=""
}
