#!/usr/bin/env bash
# Capture and editing figures in the real web view, min / median / max over BENCH_EDIT_RUNS
# runs (default 5), each on a fresh copy of the corpus with one 1 MB note added, started
# from an index made once. With REFERENCE_APP set (an earlier build of quillnest-e2e) its
# runs are interleaved with this build's and shown beside them.
# Usage: editing_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 corpus=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${BENCH_EDIT_RUNS:-5}
app=$(dirname "$bin")/quillnest-e2e
send_close=$(dirname "$bin")/tests/send_close_request
notes=$work/edit-notes
config=$work/edit-config
out=$work/editing
mkdir -p "$out"
trap 'rm -rf "$notes" "$config"' EXIT

# The times and sizes are kept (cp -a), so that the prepared index stays current.
fresh_notes() {
  rm -rf "$notes"
  cp -a "$corpus" "$notes"
  node -e '
    let text = "# Big note\n\n";
    for (let n = 0; text.length < 1048576; n++) text += `- item ${n} with some **bold** text, a #tag and a [[Notes]] link\n`;
    require("fs").writeFileSync(process.argv[1], text);
    require("fs").utimesSync(process.argv[1], 1700000000, 1700000000);
  ' "$notes/Notes/Big note.md"
}

one_run() { # APP OUTPUT
  fresh_notes
  NOTES=$notes CONFIG=$config bash "$root/tests/e2e/run_e2e.sh" "$1" "$send_close" "$out" \
    "$here/editing_bench.mjs" >"$2"
}

echo
echo "Running: capture and editing in the real web view ($runs runs${REFERENCE_APP:+, interleaved with the reference build}) ..."
fresh_notes
NOTES=$notes CONFIG=$config BENCH_PREPARE=1 bash "$root/tests/e2e/run_e2e.sh" "$app" "$send_close" "$out" \
  "$here/editing_bench.mjs" >"$out/prepare.txt"
for ((i = 1; i <= runs; i++)); do
  if [ -n "${REFERENCE_APP:-}" ]; then one_run "$REFERENCE_APP" "$out/reference-$i.txt"; fi
  one_run "$app" "$out/run-$i.txt"
done

# min / median / max of one figure over the runs of one build (files matching PREFIX-*).
spread() {
  cat "$out/$2"-*.txt | awk -v k="$1" '$1 == k { print $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%s / %s / %s\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
median_of() {
  cat "$out/run"-*.txt | awk -v k="$1" '$1 == k { print $2 }' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
verdict() { awk -v v="$(median_of "$1")" -v t="$2" 'BEGIN { print (v != "" && v <= t) ? "ok" : "MISSED" }'; }

echo
echo "Capture and editing (real web view; min / median / max over $runs runs)"
printf '%-34s %-22s %-22s %-14s %s\n' "figure" "quillnest" "${REFERENCE_APP:+reference build}" "target" "result"
row() { # KEY LABEL TARGET
  printf '%-34s %-22s %-22s %-14s %s\n' "$2" "$(spread "$1" run)" "$([ -n "${REFERENCE_APP:-}" ] && spread "$1" reference)" \
    "${3:+<= $3 ms}" "$([ -n "$3" ] && verdict "$1" "$3")"
}
row capture_key_median_ms "capture key, median ms" ""
row capture_key_p95_ms "capture key, p95 ms" 16
row send_median_ms "Enter to the new row, median ms" 33
row note_key_median_ms "1 MB note key, median ms" ""
row note_key_p95_ms "1 MB note key, p95 ms" 20
row recover_write_p95_ms "1 MB recovery write, p95 ms" ""
row recover_write_in_frame "  of them inside a key's frame" ""
row open_1mb_ms "open the 1 MB note, ms" 100
row first_query_ms "first suggestion query, ms" ""
