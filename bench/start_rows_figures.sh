#!/usr/bin/env bash
# The start to rows on screen and the memory at rest, in the real web view on a virtual
# display with a compositor: the corpus against a 10-note folder, starts interleaved (see
# start_rows_bench.mjs), after one start on each that brings its index up to date. Both
# folders get today's daily note with five entries, so that both desks show the same
# rows. With BEFORE set to another build of quillnest-e2e, each of its starts comes right
# before the same start of this one, so that both meet the same load on the machine.
# Figures, min / median / max over BENCH_START_RUNS starts on each (default 5):
#   start to desk painted, corpus against the small folder (target <= 1.3x)
#   first page call to desk painted on the corpus (target <= 400 ms)
#   PSS of all processes 5 s after the desk, corpus against the small folder (target <= +80 MiB)
# Usage: start_rows_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench; alone, e.g.
#   BEFORE=/tmp/old/quillnest-e2e bash bench/start_rows_figures.sh build/bench bench/out/corpus bench/out/work).
set -euo pipefail
bin=$1 corpus=$(cd "$2" && pwd) work=$(mkdir -p "$3" && cd "$3" && pwd)
build=$(cd "$(dirname "$bin")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_START_RUNS:-5}
run=$work/start-rows
rm -rf "$run"
mkdir -p "$run"
"$bin/make_corpus" "$run/small" 10 >/dev/null
cp -a "$corpus" "$run/corpus"
today=$(date +%F)
for folder in small corpus; do
  mkdir -p "$run/$folder/Daily"
  for hour in 08 09 10 11 12; do echo "- $hour:15:00 morning entry $hour with #work and [[Plans]]"; done \
    >"$run/$folder/Daily/$today.md"
done

source "$here/../tests/e2e/virtual_display.sh"
start_virtual_display
trap 'rm -rf "$run"; stop_virtual_display' EXIT

programs=("now|$build/quillnest-e2e")
[ -n "${BEFORE:-}" ] && programs=("before|$(realpath "$BEFORE")" "${programs[@]}")
out=$work/start-rows.txt
: >"$out"
# One home per program and folder keeps the folder's index between starts.
start() {
  local label=$1 name=$2 path=$3 folder=$4
  env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" APP="$path" SEND_CLOSE="$build/tests/send_close_request" \
    OUT="$work/start-rows-out" NO_AT_BRIDGE=1 \
    node "$here/start_rows_bench.mjs" "$run/$folder" "$run/home-$name-$folder" "$label $name $folder" >>"$out" ||
    echo "a start of $name on $folder failed" >&2
}
echo
echo "Running: $runs starts of each program on a 10-note folder and on the corpus, interleaved ..."
for program in "${programs[@]}"; do
  for folder in small corpus; do start indexing "${program%%|*}" "${program#*|}" "$folder"; done
done
for ((i = 0; i < runs; i++)); do
  for folder in small corpus; do
    for program in "${programs[@]}"; do start start "${program%%|*}" "${program#*|}" "$folder"; done
  done
done

# The values of KEY over the measured starts of PROGRAM on FOLDER, one a line.
values() {
  awk -v p="$1" -v f="$2" -v k="$3" '$1 == "start" && $2 == p && $3 == f {
    for (i = 4; i <= NF; i++) { split($i, kv, "="); if (kv[1] == k) print kv[2] } }' "$out"
}
spread() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.0f / %.0f / %.0f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
med() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
after_first() { paste -d' ' <(values "$1" "$2" desk-painted) <(values "$1" "$2" first-call) | awk 'NF == 2 { print $1 - $2 }'; }
verdict() { awk -v ok="$1" 'BEGIN { print ok ? "ok" : "MISSED" }'; }

for program in "${programs[@]}"; do
  name=${program%%|*}
  echo
  echo "$name: where the start goes, ms from process start (min / median / max):"
  printf '  %-22s %-24s %-24s\n' "mark" "10 notes" "corpus"
  for mark in first-call open-root-call carry-first-part open-root-answer snapshot-held folder-adopted desk-painted; do
    printf '  %-22s %-24s %-24s\n' "$mark" "$(values "$name" small $mark | spread)" "$(values "$name" corpus $mark | spread)"
  done
  echo "$name: PSS 5 s after the desk, MiB (min / median / max):"
  keys=$(awk -v p="$name" '$1 == "start" && $2 == p { for (i = 4; i <= NF; i++) { split($i, kv, "="); if (kv[1] ~ /^(pss_|web_|main_)/) print kv[1] } }' "$out" | sort -u)
  for key in $keys; do
    printf '  %-22s %-24s %-24s\n' "$key" "$(values "$name" small "$key" | spread)" "$(values "$name" corpus "$key" | spread)"
  done
done

echo
printf '%-8s %-30s %-20s %-20s %7s  %-11s %s\n' "program" "figure" "corpus" "10 notes" "ratio" "target" "result"
for program in "${programs[@]}"; do
  name=${program%%|*}
  small_desk=$(values "$name" small desk-painted | med)
  corpus_desk=$(values "$name" corpus desk-painted | med)
  corpus_after=$(after_first "$name" corpus | med)
  small_pss=$(values "$name" small pss_all | med)
  corpus_pss=$(values "$name" corpus pss_all | med)
  printf '%-8s %-30s %-20s %-20s %7s  %-11s %s\n' "$name" "start to desk painted, ms" \
    "$(values "$name" corpus desk-painted | spread)" "$(values "$name" small desk-painted | spread)" \
    "$(awk -v a="$corpus_desk" -v b="$small_desk" 'BEGIN { printf "%.2f", a / b }')" "<= 1.3x" \
    "$(verdict "$(awk -v a="$corpus_desk" -v b="$small_desk" 'BEGIN { print (a <= 1.3 * b) }')")"
  printf '%-8s %-30s %-20s %-20s %7s  %-11s %s\n' "$name" "first page call to desk, ms" \
    "$(after_first "$name" corpus | spread)" "$(after_first "$name" small | spread)" "-" "<= 400 ms" \
    "$(verdict "$(awk -v a="$corpus_after" 'BEGIN { print (a <= 400) }')")"
  printf '%-8s %-30s %-20s %-20s %7s  %-11s %s\n' "$name" "PSS 5 s after the desk, MiB" \
    "$(values "$name" corpus pss_all | spread)" "$(values "$name" small pss_all | spread)" \
    "$(awk -v a="$corpus_pss" -v b="$small_pss" 'BEGIN { printf "+%.0f", a - b }')" "<= +80 MiB" \
    "$(verdict "$(awk -v a="$corpus_pss" -v b="$small_pss" 'BEGIN { print (a - b <= 80) }')")"
done
