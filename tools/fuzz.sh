#!/usr/bin/env bash
# Runs every fuzz target of a DAX_FUZZ build at the same time, each for a fixed time
# (default 20 s), starting from its committed seeds and reproducers. New inputs and
# crashes go into BUILD/fuzz-out/<target>/, never into the tree. Fails when any target
# crashes or finds a property broken; its log is shown and the input that did it is left
# in its folder, to be minimised and committed under fuzz/regress/<target>/ with the fix.
# Usage: tools/fuzz.sh BUILD [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
seconds=${2:-20}
out=$build/fuzz-out

pids=()
names=()
for program in "$build"/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  name=${name#fuzz_}
  mkdir -p "$out/$name/found"
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$name/" "$out/$name/found" \
    "$root/fuzz/corpus/$name" "$root/fuzz/regress/$name" > "$out/$name/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
if [ ${#pids[@]} = 0 ]; then
  echo "no fuzz targets in $build/fuzz (configure with -DDAX_FUZZ=ON)" >&2
  exit 2
fi

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -m1 -o 'Done [0-9]* runs' "$out/${names[$i]}/log") in ${seconds} s"
  else
    echo "fuzz ${names[$i]} FAILED; its log ($out/${names[$i]}/log) ends:"
    tail -n 40 "$out/${names[$i]}/log"
    failed=1
  fi
done
exit "$failed"
