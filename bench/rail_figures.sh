#!/usr/bin/env bash
# Rail figures in the real web view on the corpus (see rail_bench.mjs), on a virtual
# display of its own with a compositor: min / median / max over BENCH_RAIL_RUNS runs
# (default 5). With BEFORE set to another build of quillnest-e2e, each run of it comes
# right before a run of this one, so that both meet the same load on the machine.
# Usage: rail_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench; alone, e.g.
#   BEFORE=/tmp/old/quillnest-e2e bash bench/rail_figures.sh build/bench bench/out/corpus bench/out/work).
set -euo pipefail
bin=$1 corpus=$2 work=$3
build=$(cd "$(dirname "$bin")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RAIL_RUNS:-5}

source "$here/../tests/e2e/virtual_display.sh"
start_virtual_display
trap 'stop_virtual_display' EXIT

programs=("now|$build/quillnest-e2e")
[ -n "${BEFORE:-}" ] && programs=("before|$(realpath "$BEFORE")" "${programs[@]}")
echo
echo "Running: the rail in the web view on the corpus, $runs runs of each program ..."
mkdir -p "$work/rail"
for run in $(seq "$runs"); do
  for program in "${programs[@]}"; do
    name=${program%%|*} path=${program#*|}
    # One home per program keeps the folder's index between its runs.
    env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" APP="$path" SEND_CLOSE="$build/tests/send_close_request" \
      OUT="$work/rail" NO_AT_BRIDGE=1 node "$here/rail_bench.mjs" "$corpus" "$work/rail/home-$name" \
      >"$work/rail/$name-$run.txt" || echo "run $run of $name failed" >&2
  done
done

spread() {
  local key=$1 name=$2
  cat "$work/rail/$name"-*.txt | awk -v k="$key" '$1 == k { print $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
echo
printf '%-38s %-26s %-26s %s\n' "figure (min / median / max)" "before" "now" "target"
for figure in "rail_scroll45_p95_ms|scroll 45 px a frame, p95 ms|<= 16.7" \
  "rail_scroll45_median_ms|scroll 45 px a frame, median ms|-" \
  "rail_sweep_p95_ms|sweep 2 columns a frame, p95 ms|<= 33" \
  "rail_sweep_median_ms|sweep 2 columns a frame, median ms|-" \
  "rail_sweep_columns|columns swept in the time|-" \
  "rail_sweep_peak_mib|web process peak while sweeping, MiB|<= +300" \
  "rail_idle_mib|web process 10 s after, MiB|-"; do
  IFS='|' read -r key label target <<<"$figure"
  printf '%-38s %-26s %-26s %s\n' "$label" "$( [ -n "${BEFORE:-}" ] && spread "$key" before || echo -)" \
    "$(spread "$key" now)" "$target"
done
echo "(columns: $(spread rail_columns now); the web process's PSS before the sweep: $(spread rail_web_pss_before_mib now) MiB)"
