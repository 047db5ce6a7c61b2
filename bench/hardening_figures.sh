#!/usr/bin/env bash
# Figures of the inputs that used to be costly, on the corpus:
#   a search for a 1 MB query, of the corpus's own text and of "x" after a note of
#     100,000 "x" was saved: its time and the growth of the peak resident size
#   a `read` issued 50 ms into that search: how long it waited for the Store lock
#   a 33 MB request line whose last string ends in a byte that is no UTF-8: parsed in
#     process, and answered by quillnest-bridge, vs iconv validating the same bytes
#   the readers' mutation loop (with the sanitizers) for BENCH_FUZZ_SECONDS (default 120)
# Usage: hardening_figures.sh BIN_DIR CORPUS WORK_DIR (called by scripts/bench).
set -euo pipefail
bin=$1 corpus=$2 work=$3
build=$(dirname "$bin")
field() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
under() { awk -v v="$1" -v t="$2" 'BEGIN { print (v < t) ? "ok" : "MISSED" }'; }
now_ns() { date +%s%N; }
ms_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'; }
row() { printf '%-34s %10s  %-30s %6s  %-13s  %s\n' "$@"; }

echo
echo "Running: 1 MB search queries, a read behind them, a 33 MB line with a bad byte ..."
for kind in text x; do
  "$bin/hardening_bench" search "$corpus" "$work/config" 1048576 "$kind" >"$work/long-$kind.txt"
done
"$bin/hardening_bench" parse 33554432 >"$work/parse.txt"

# The same line through the harness, and iconv over the same bytes.
line=$work/bad-line.json
{
  printf '{"id":1,"cmd":"x","args":"'
  head -c $((33554432 - 30)) /dev/zero | tr '\0' 'a'
  printf '\377"}\n'
} >"$line"
start=$(now_ns)
XDG_CONFIG_HOME=$work/bridge-config "$build/quillnest-bridge" <"$line" >"$work/bridge-answer.txt"
bridge_ms=$(ms_since "$start")
start=$(now_ns)
iconv -f UTF-8 -t UTF-8 "$line" >/dev/null 2>&1 || true
iconv_ms=$(ms_since "$start")
rm -f "$line"
answer=$(cut -c1-100 "$work/bridge-answer.txt")

echo
echo "Hardening: 1 MB queries on the corpus; a 33 MB request line"
row "figure" "quillnest" "reference" "ratio" "target" "result"
for kind in text x; do
  f=$work/long-$kind.txt
  row "search 1 MB query ($kind), ms" "$(field search_ms "$f")" "-" "-" "< 1000 ms" \
    "$(under "$(field search_ms "$f")" 1000)"
  row "  its peak memory growth, MiB" "$(field search_peak_growth_mib "$f")" "-" "-" "< 100 MiB" \
    "$(under "$(field search_peak_growth_mib "$f")" 100)"
  row "  read issued during it, wait ms" "$(field read_during_search_wait_ms "$f")" "-" "-" "< 1000 ms" \
    "$(under "$(field read_during_search_wait_ms "$f")" 1000)"
done
row "parse 33 MB bad line, ms" "$(field parse_ms "$work/parse.txt")" "-" "-" "-" "-"
row "bridge answers 33 MB bad line, ms" "$bridge_ms" "$iconv_ms (iconv -f UTF-8)" "$(ratio "$bridge_ms" "$iconv_ms")" \
  "-" "-"
echo "Hits: text $(field search_hits "$work/long-text.txt"), x $(field search_hits "$work/long-x.txt"); answer: $answer"

fuzz=$build/tests/readers_fuzz
if [ -x "$fuzz" ]; then
  echo
  echo "Running: the readers' mutation loop for ${BENCH_FUZZ_SECONDS:-120} s ..."
  "$fuzz" "${BENCH_FUZZ_SECONDS:-120}"
fi
