# Sourced by the end-to-end runner and the benchmarks: a virtual X display of its own
# (Xvfb, 1920x1080) with a compositor, so transparent windows are drawn as on a desktop.
#   start_virtual_display [LOG]   sets display (":N"), xvfb and compositor
#   stop_virtual_display          ends both

start_virtual_display() {
  local log=${1:-/dev/null} said number
  # Xvfb picks a free display number itself and writes it once it takes connections: a
  # number picked here from the free ones could be picked by a test started beside it.
  # It listens on the abstract socket alone, whose name is free or taken at once, and
  # leaves /tmp/.X11-unix to others (in a network of its own every display is :0).
  said=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp -nolisten unix 3>"$said" >"$log" 2>&1 &
  xvfb=$!
  display=""
  while kill -0 "$xvfb" 2>/dev/null; do
    # A whole line: the number has been written.
    if IFS= read -r number <"$said"; then display=":$number"; break; fi
    sleep 0.05
  done
  rm -f "$said"
  [ -n "$display" ] || { echo "the virtual display did not start (see $log)" >&2; return 1; }
  DISPLAY=$display xcompmgr >/dev/null 2>&1 &
  compositor=$!
}

stop_virtual_display() {
  kill ${compositor:-} ${xvfb:-} 2>/dev/null || true
  wait ${compositor:-} ${xvfb:-} 2>/dev/null || true
}
