#!/usr/bin/env bash
# An unchanged rescan through quillnest-bridge (`snapshot`, force false, answer read
# whole) against find -printf over the same folder, interleaved over RUNS runs (default
# 5); each run's bridge figure is the median of 5 calls. Also the bridge's PSS after the
# calls. Usage: rescan_figures.sh BUILD_DIR CORPUS WORK_DIR [RUNS] (called by scripts/bench).
set -euo pipefail
build=$(cd "$1" && pwd) corpus=$2 work=$3 runs=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

run=$work/rescan
rm -rf "$run"
mkdir -p "$run/home/.config"
trap 'rm -rf "$run"' EXIT
notes=$(cd "$corpus" && pwd -P)
# The first run indexes the folder; its calls are already rescans.
: >"$run/bridge.txt"
: >"$run/find.txt"
: >"$run/pss.txt"
for ((r = 0; r < runs; r++)); do
  start=$(date +%s%N)
  find "$notes" -name '*.md' -printf '%T@ %s\n' >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }' >>"$run/find.txt"
  python3 "$here/rescan_bridge.py" "$build/quillnest-bridge" "$notes" "$run/home/.config" 5 >"$run/calls.txt"
  awk '$1 == "rescan_ms" { print $2 }' "$run/calls.txt" | median >>"$run/bridge.txt"
  awk '$1 == "pss_mib" { print $2 }' "$run/calls.txt" >>"$run/pss.txt"
done
bridge=$(median <"$run/bridge.txt") findt=$(median <"$run/find.txt")
ratio=$(awk -v a="$bridge" -v b="$findt" 'BEGIN { printf "%.2f", a / b }')
echo
echo "Unchanged rescan through quillnest-bridge, min / median / max of $runs runs:"
echo "  bridge $(spread <"$run/bridge.txt") ms; find -printf $(spread <"$run/find.txt") ms;" \
  "ratio of medians $ratio (target <= 2): $(awk -v r="$ratio" 'BEGIN { print (r <= 2) ? "ok" : "MISSED" }')"
echo "  the bridge's PSS after the calls: $(spread <"$run/pss.txt") MiB"
