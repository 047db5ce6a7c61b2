#!/usr/bin/env bash
# The update install of a package of BENCH_INSTALL_MIB MiB (default 50; files of random
# bytes, so the package is that large): install_package (verify the minisign signature,
# unpack beside the running bundle, swap) against `minisign -V` plus `tar xzf` of the same
# package, both in every run (BENCH_INSTALL_RUNS, default 5; medians). Target: at most
# 1.3 times the reference.
#   usage: install_figures.sh BENCH_BIN WORK
set -euo pipefail
bin=$1
work=$2/install
mib=${BENCH_INSTALL_MIB:-50}
runs=${BENCH_INSTALL_RUNS:-5}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }

echo
echo "Making a $mib MiB update package ..."
package_bytes=$("$bin/install_bench" prepare "$work" "$mib" | awk '$1 == "package_bytes" { print $2 }')
: >"$work/install.txt"
: >"$work/reference.txt"
echo "Running: $runs installs and reference runs, interleaved ..."
for ((run = 1; run <= runs; run++)); do
  "$bin/install_bench" run "$work" >"$work/run.txt"
  awk '$1 == "install_ms" { print $2 }' "$work/run.txt" >>"$work/install.txt"
  awk '$1 == "reference_ms" { print $2 }' "$work/run.txt" >>"$work/reference.txt"
done
install=$(median <"$work/install.txt")
reference=$(median <"$work/reference.txt")
r=$(ratio "$install" "$reference")

echo
echo "Update install: a package of $package_bytes bytes, median of $runs runs"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "figure" "quillnest" "reference" "ratio" "target" "result"
printf '%-30s %10s  %-30s %6s  %-13s  %s\n' "install (verify, unpack, swap)" "$install" \
  "$reference (minisign -V; tar xzf)" "$r" "ratio <= 1.3" \
  "$(awk -v v="$r" 'BEGIN { print (v <= 1.3) ? "ok" : "MISSED" }')"
rm -rf "$work"
