#!/usr/bin/env bash
# Runs one end-to-end test file on a display of its own: Xvfb with a compositor.
# Usage: run_e2e.sh APP SEND_CLOSE OUT_DIR TEST_FILE
set -euo pipefail
app=$1 send_close=$2 out=$3 test_file=$4
name=$(basename "$test_file" .mjs)
mkdir -p "$out"
source "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$out/xvfb-$name.log"
trap stop_virtual_display EXIT
DISPLAY="$display" APP="$app" SEND_CLOSE="$send_close" OUT="$out" E2E_NAME="$name" \
  node "$test_file"
