#!/usr/bin/env bash
# The web engine under stress (engine_stress_bench.mjs): reloads while large answers are
# carried and runs of key actions, on a copy of the corpus, for BENCH_STRESS_MINUTES
# (default 30). Passes when the program never ended by itself. Usage:
# engine_stress_figures.sh BUILD_DIR CORPUS WORK_DIR (called by scripts/bench; also runs
# alone). BENCH_STRESS_APP names another program to stress (an address-sanitized build);
# BENCH_STRESS_CORES a folder where crashed starts leave their core dumps.
set -euo pipefail
build=$(cd "$1" && pwd) corpus=$2 work=$(mkdir -p "$3" && cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
app=${BENCH_STRESS_APP:-$build/quillnest-e2e}
run=$work/stress
rm -rf "$run"
mkdir -p "$run"
cp -a "$corpus" "$run/notes"
notes=$(cd "$run/notes" && pwd -P)
# Remember the folder and bring its index up to date once: each start copies that in.
notes_json=$(printf '%s' "$notes" | sed 's/\\/\\\\/g; s/"/\\"/g')
printf '{"id":1,"harness":"dialog","answer":"%s"}\n{"id":2,"cmd":"open_root","args":{"mode":"choose"}}\n' \
  "$notes_json" | XDG_CONFIG_HOME=$run/config HOME=$run "$build/quillnest-bridge" | grep -q '^{"id":2,"ok":{'
# The wrapper records how each start of the program ended (128 + signal when one ended it).
cat >"$run/program" <<WRAPPER
#!/usr/bin/env bash
${BENCH_STRESS_CORES:+ulimit -c unlimited; cd "$BENCH_STRESS_CORES"}
"$app" "\$@" 2>>"$run/program.log" &
child=\$!
trap 'kill -TERM \$child 2>/dev/null' TERM INT
wait \$child; status=\$?
if kill -0 \$child 2>/dev/null; then wait \$child; status=\$?; fi
echo \$status >>"$run/status.txt"
exit \$status
WRAPPER
chmod +x "$run/program"
minutes=${BENCH_STRESS_MINUTES:-30}

echo
echo "Running: $minutes minutes of reloads during large answers and key actions ..."
NOTES="$notes" CONFIG_FROM="$run/config/com.tallowmere.local" MINUTES="$minutes" STATUS_FILE="$run/status.txt" \
  bash "$here/../tests/e2e/run_e2e.sh" "$run/program" "$build/tests/send_close_request" "$run/e2e" \
  "$here/engine_stress_bench.mjs" >"$run/figures.txt" || true
f() { awk -v k="$1" '$1 == k { print $2 }' "$run/figures.txt"; }
crashes=$(f crashes)
echo
echo "Web engine stress: $(f minutes) minutes, $(f starts) starts, $(f reloads) reloads, $(f keyRuns) key runs ($(f keyRunsCut) cut short by a hidden drawer)"
printf '%-30s %10s  %-13s  %s\n' "figure" "quillnest" "target" "result"
printf '%-30s %10s  %-13s  %s\n' "ends by a crash" "${crashes:-nan}" "0" \
  "$([ "${crashes:-x}" = 0 ] && echo ok || echo MISSED)"
# A page the web process keeps after it was left holds all its objects: the peaks show it.
limit=$(f map_limit)
peak_maps=$(f web_peak_maps)
printf '%-30s %10s  %-13s  %s\n' "web process peak mappings" "${peak_maps:-nan}" "< $((${limit:-0} / 4))" \
  "$([[ "$peak_maps" =~ ^[0-9]+$ ]] && [ "$peak_maps" -lt $((${limit:-0} / 4)) ] && echo ok || echo MISSED)"
printf '%-30s %10s  %-13s  %s\n' "web process peak RSS (MiB)" "$(f web_peak_rss_mib)" "-" "-"
echo "Exit statuses of the starts: $(f exit_statuses)"
grep '^end ' "$run/figures.txt" | sed 's/^end /  /' || true
rm -rf "$run/notes" "$run/config"
