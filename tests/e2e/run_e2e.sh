#!/usr/bin/env bash
# Runs the end-to-end test on a display of its own: Xvfb with a compositor, a fresh home
# and configuration folder. Usage: run_e2e.sh APP SEND_CLOSE OUT_DIR
set -euo pipefail
app=$1 send_close=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
home=$(mktemp -d)
display=":$((100 + RANDOM % 400))"
Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$compositor" "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
DISPLAY=$display xcompmgr >/dev/null 2>&1 &
compositor=$!
env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  LANG=C.UTF-8 LANGUAGE= LC_ALL= NO_AT_BRIDGE=1 APP="$app" SEND_CLOSE="$send_close" OUT="$out" \
  node "$here/drawer_e2e.mjs"
