#!/usr/bin/env bash
# Start-up figures of the desktop program on a virtual display of its own: time from
# process start to the page's first call, and the memory of the program and its web
# processes after start (sum of proportional set sizes). Median of 5 starts.
# Usage: startup_figures.sh BIN_DIR WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 work=$2
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/virtual_display.sh"
start_virtual_display
trap 'stop_virtual_display' EXIT

echo
echo "Running: 5 starts of the desktop program ..."
: >"$work/startup-ms.txt"
: >"$work/startup-pss.txt"
first=""
for ((i = 0; i < 5; i++)); do
  home=$(mktemp -d)
  out=$(env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    NO_AT_BRIDGE=1 "$bin/startup_bench" 2>/dev/null || true)
  rm -rf "$home"
  awk '$1 == "first_call_ms" && $2 != "none" { print $2 }' <<<"$out" >>"$work/startup-ms.txt"
  awk '$1 == "pss_mib" { print $2 }' <<<"$out" >>"$work/startup-pss.txt"
  first=$(awk '$1 == "first_call" { print $2 }' <<<"$out")
done
ms=$(median <"$work/startup-ms.txt")
pss=$(median <"$work/startup-pss.txt")
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "nan") print "MISSED"; else print (v < t) ? "ok" : "MISSED" }'; }
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "start to first page call, ms" "$ms" "- (${first:-no call})" "-" \
  "< 700 ms" "$(verdict "$ms" 700)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "memory after start, MiB PSS" "$pss" "-" "-" "< 250 MiB" \
  "$(verdict "$pss" 250)"
