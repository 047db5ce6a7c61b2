#!/usr/bin/env bash
# The start to rows on screen and the memory at rest, in the real web view on a virtual
# display with a compositor: the corpus against a 10-note folder, starts interleaved (see
# start_rows_bench.mjs). Both folders get today's daily note with five entries, so that
# both desks show the same rows. Figures, min / median / max:
#   start to desk painted, corpus against the small folder (target <= 1.3x)
#   first page call to desk painted on the corpus (target <= 400 ms)
#   PSS of all processes 5 s after the desk, corpus against the small folder (target <= +80 MiB)
# Usage: start_rows_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 corpus=$2 work=$3
build=$(dirname "$bin")
here=$(cd "$(dirname "$0")" && pwd)
run=$work/start-rows
rm -rf "$run"
mkdir -p "$run"
"$bin/make_corpus" "$run/small" 10 >/dev/null
cp -a "$corpus" "$run/corpus"
today=$(date +%F)
for folder in "$run/small" "$run/corpus"; do
  mkdir -p "$folder/Daily"
  for hour in 08 09 10 11 12; do echo "- $hour:15:00 morning entry $hour with #work and [[Plans]]"; done \
    >"$folder/Daily/$today.md"
done

source "$here/../tests/e2e/virtual_display.sh"
start_virtual_display
trap 'rm -rf "$run"; stop_virtual_display' EXIT

echo
echo "Running: ${BENCH_START_RUNS:-5} starts on a 10-note folder and on the corpus, interleaved ..."
env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" APP="$build/quillnest-e2e" \
  SEND_CLOSE="$build/tests/send_close_request" OUT="$work/start-rows-out" NO_AT_BRIDGE=1 \
  node "$here/start_rows_bench.mjs" "$run/small" "$run/corpus" >"$work/start-rows.txt"

# The values of KEY over the measured starts on FOLDER, one a line.
values() { awk -v f="$1" -v k="$2" '$1 == "start" && $2 == f { for (i = 3; i <= NF; i++) { split($i, kv, "="); if (kv[1] == k) print kv[2] } }' "$work/start-rows.txt"; }
spread() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.0f / %.0f / %.0f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
med() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
after_first() { paste -d' ' <(values "$1" desk-painted) <(values "$1" first-call) | awk '{ print $1 - $2 }'; }

echo
echo "Where the start goes, ms from process start (min / median / max):"
printf '%-18s %-24s %-24s\n' "mark" "10 notes" "corpus"
for mark in first-call open-root-call carry-first-part open-root-answer snapshot-held folder-adopted desk-painted; do
  printf '%-18s %-24s %-24s\n' "$mark" "$(values small $mark | spread)" "$(values corpus $mark | spread)"
done
echo
echo "PSS 5 s after the desk, MiB (min / median / max):"
keys=$(awk '$1 == "start" { for (i = 3; i <= NF; i++) { split($i, kv, "="); if (kv[1] ~ /^(pss_|web_|main_)/) print kv[1] } }' "$work/start-rows.txt" | sort -u)
for key in $keys; do
  printf '%-18s %-24s %-24s\n' "$key" "$(values small "$key" | spread)" "$(values corpus "$key" | spread)"
done

small_desk=$(values small desk-painted | med)
corpus_desk=$(values corpus desk-painted | med)
corpus_after=$(after_first corpus | med)
small_pss=$(values small pss_all | med)
corpus_pss=$(values corpus pss_all | med)
verdict() { awk -v ok="$1" 'BEGIN { print ok ? "ok" : "MISSED" }'; }
echo
printf '%-34s %-20s %-20s %7s  %-14s %s\n' "figure" "corpus" "10 notes" "ratio" "target" "result"
printf '%-34s %-20s %-20s %7s  %-14s %s\n' "start to desk painted, ms" "$(values corpus desk-painted | spread)" \
  "$(values small desk-painted | spread)" "$(awk -v a="$corpus_desk" -v b="$small_desk" 'BEGIN { printf "%.2f", a / b }')" \
  "<= 1.3x" "$(verdict "$(awk -v a="$corpus_desk" -v b="$small_desk" 'BEGIN { print (a <= 1.3 * b) }')")"
printf '%-34s %-20s %-20s %7s  %-14s %s\n' "first page call to desk, ms" "$(after_first corpus | spread)" \
  "$(after_first small | spread)" "-" "<= 400 ms" "$(verdict "$(awk -v a="$corpus_after" 'BEGIN { print (a <= 400) }')")"
printf '%-34s %-20s %-20s %7s  %-14s %s\n' "PSS 5 s after the desk, MiB" "$(values corpus pss_all | spread)" \
  "$(values small pss_all | spread)" "$(awk -v a="$corpus_pss" -v b="$small_pss" 'BEGIN { printf "+%.0f", a - b }')" \
  "<= +80 MiB" "$(verdict "$(awk -v a="$corpus_pss" -v b="$small_pss" 'BEGIN { print (a - b <= 80) }')")"
