#!/usr/bin/env bash
# Search and save figures on the corpus, each against a plain tool in the same run:
#   a search of 3+ characters  vs rg -F -i -l of the same text over the folder
#   a 2-character search       (the substring scan; reported for scale)
#   a save of a 10 kB note     vs a bare write + fsync + rename of the same bytes
# Usage: vault_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 corpus=$2 work=$3

now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
rg_ms() {
  local start end
  start=$(now_ns)
  rg -F -i -l -g '*.md' "$1" "$corpus" >/dev/null || true
  end=$(now_ns)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e6 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t) ? "ok" : "MISSED" }'; }
field() { awk -v k="$1" '$1 == k { print $2 }' "$work/vault.txt"; }

echo
echo "Running: searches and saves (the index is brought up to date first) ..."
"$bin/vault_bench" "$corpus" "$work/config" >"$work/vault.txt"
for ((i = 0; i < 5; i++)); do rg_ms 'zephyr quartz lantern'; done | median >"$work/rg-rare.txt"
for ((i = 0; i < 5; i++)); do rg_ms 'meeting notes'; done | median >"$work/rg-common.txt"
for ((i = 0; i < 5; i++)); do rg_ms '筆記'; done | median >"$work/rg-short.txt"
rare=$(field search_rare_ms) common=$(field search_common_ms) short=$(field search_short_ms)
save=$(field save_ms) bare=$(field bare_save_ms)
rg_rare=$(cat "$work/rg-rare.txt") rg_common=$(cat "$work/rg-common.txt") rg_short=$(cat "$work/rg-short.txt")

printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "search rare phrase, ms" "$rare" "$rg_rare (rg -F -i -l)" \
  "$(ratio "$rare" "$rg_rare")" "ratio <= 0.3" "$(verdict "$(ratio "$rare" "$rg_rare")" 0.3)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "search common phrase, ms" "$common" "$rg_common (rg -F -i -l)" \
  "$(ratio "$common" "$rg_common")" "ratio <= 1.5" "$(verdict "$(ratio "$common" "$rg_common")" 1.5)"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "search 2 characters, ms" "$short" "$rg_short (rg -F -i -l)" \
  "$(ratio "$short" "$rg_short")" "-" "-"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "save 10 kB note, ms" "$save" "$bare (write+fsync+rename)" \
  "$(ratio "$save" "$bare")" "ratio <= 1.5" "$(verdict "$(ratio "$save" "$bare")" 1.5)"
echo "Hits: rare $(field search_rare_hits), common $(field search_common_hits) (at most 120), 2 characters $(field search_short_hits)."
