#!/usr/bin/env bash
# Runs one end-to-end test file on a display of its own: Xvfb with a compositor.
# Usage: run_e2e.sh APP SEND_CLOSE OUT_DIR TEST_FILE
set -euo pipefail
app=$1 send_close=$2 out=$3 test_file=$4
name=$(basename "$test_file" .mjs)
mkdir -p "$out"
display=""
for _ in $(seq 20); do
  candidate=$((100 + RANDOM % 800))
  [ -e "/tmp/.X11-unix/X$candidate" ] || [ -e "/tmp/.X$candidate-lock" ] || { display=":$candidate"; break; }
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$out/xvfb-$name.log" 2>&1 &
xvfb=$!
compositor=
cleanup() {
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.05
done
DISPLAY=$display xcompmgr >/dev/null 2>&1 &
compositor=$!
DISPLAY="$display" APP="$app" SEND_CLOSE="$send_close" OUT="$out" E2E_NAME="$name" \
  node "$test_file"
