#!/usr/bin/env bash
# Runs one end-to-end test file on a display of its own: Xvfb with a compositor.
# Usage: run_e2e.sh APP SEND_CLOSE OUT_DIR TEST_FILE
set -euo pipefail

# And in a network of its own where the system lets a user make one: the web driver finds
# its program a port by taking a free one and letting it go before the program takes it,
# so a test started beside it could be handed the same port, and one of the two drivers
# would then wait for ever for its program.
if [ -z "${E2E_OWN_NETWORK:-}" ] && unshare --user --map-root-user --net true 2>/dev/null; then
  export E2E_OWN_NETWORK=1
  exec unshare --user --map-root-user --net bash -c 'ip link set lo up && exec bash "$@"' run_e2e "$0" "$@"
fi

app=$1 send_close=$2 out=$3 test_file=$4
name=$(basename "$test_file" .mjs)
mkdir -p "$out"
source "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$out/xvfb-$name.log"
trap stop_virtual_display EXIT
DISPLAY="$display" APP="$app" SEND_CLOSE="$send_close" OUT="$out" E2E_NAME="$name" \
  node "$test_file"
