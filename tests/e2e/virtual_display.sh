# Sourced by the end-to-end runner and the benchmarks: a virtual X display of its own
# (Xvfb, 1920x1080) with a compositor, so transparent windows are drawn as on a desktop.
#   start_virtual_display [LOG]   sets display (":N"), xvfb and compositor
#   stop_virtual_display          ends both

start_virtual_display() {
  local log=${1:-/dev/null} candidate
  display=""
  for _ in $(seq 20); do
    candidate=$((100 + RANDOM % 800))
    [ -e "/tmp/.X11-unix/X$candidate" ] || [ -e "/tmp/.X$candidate-lock" ] || { display=":$candidate"; break; }
  done
  [ -n "$display" ] || { echo "no free display" >&2; return 1; }
  Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.05
  done
  DISPLAY=$display xcompmgr >/dev/null 2>&1 &
  compositor=$!
}

stop_virtual_display() {
  kill ${compositor:-} ${xvfb:-} 2>/dev/null || true
  wait ${compositor:-} ${xvfb:-} 2>/dev/null || true
}
