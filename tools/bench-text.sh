#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs the text-tool rows of bench_text and
# bench_encoding, 3 repetitions interleaved, then prints each library row's ratio to its
# peer (library throughput / peer throughput, medians) beside its floor, and the forwarding
# stream's own time. Fails when a row did not give its peer's result.
# Usage: tools/bench-text.sh [BUILD] [benchmark options...]   (default BUILD: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
shift || true

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDAX_BENCH=ON >/dev/null
cmake --build "$build" -j8 --target bench_text bench_encoding >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for program in bench_text bench_encoding; do
  "$build/bench/$program" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.3 --benchmark_out="$out/$program.json" --benchmark_out_format=json \
    "$@" >&2
done

python3 - "$out"/bench_text.json "$out"/bench_encoding.json <<'EOF'
import json, sys

# library row | peer row | operation | peer | floor
ROWS = [
    ("BM_ReadLine/CMem", "BM_GetlineStringStream", "`ReadLine` to the end of a `CMem`",
     "`std::getline` over `std::istringstream`", 1.0),
    ("BM_ReadLine/CFile", "BM_GetlineFileStream", "`ReadLine` on a `CFile` with a 64 KiB window",
     "`std::getline` over `std::ifstream`", 1.0),
    ("BM_ReadLine/CMemFile", "BM_GetlineStringStream", "`ReadLine` on a `CMemFile` (64 KiB pages)",
     "`std::getline` over `std::istringstream`", 0.9),
    ("BM_ReadWord/CMem", "BM_WordsStringStream", "`ReadWord` to the end of a `CMem`",
     "`std::istringstream >> std::string`", 1.5),
    ("BM_SearchStr/case_sensitive", "BM_Memmem", "`SearchStr`, case-sensitive, word near the end",
     "`memmem`", 0.5),
    ("BM_SearchStr/ignore_case", "BM_Strcasestr", "`SearchStr`, case-insensitive", "`strcasestr`", 1.0),
    ("BM_SearchStr/whole_word", "BM_Memmem", "`SearchStr`, whole word", "`memmem`", 0.3),
    ("BM_ReplaceStr/sparse_word", "BM_ReplaceLoop/sparse_word",
     "`ReplaceStr`, sparse word, into a preallocated `CMem`", "`memmem` + copy loop into a buffer", 0.5),
    ("BM_ReplaceStr/crlf", "BM_ReplaceLoop/crlf", "`ReplaceStr`, CR LF → LF, dense", "the same loop", 0.5),
    ("BM_ReadKeyValue", "BM_LineScanLookUp", "`ReadKeyValue`, 1,000 keys, each looked up",
     "a line scan with `memchr` + compare", 1.0),
    ("BM_GetcGbAndConvert/1", "BM_IconvBulk/1",
     "`Getc_GB` + `crt_gbk_char_to_unicode` over a 1 MiB GBK text (text-like)",
     "one `iconv` call to UTF-32", 0.5),
    ("BM_GetcGbAndConvert/0", "BM_IconvBulk/0", "the same, uniform text", "one `iconv` call to UTF-32", 0.5),
]
FORWARDING, FORWARDING_PAIR = "BM_ReadLine/Forwarding", "BM_ReadLine/CMem"

medians, failed = {}, set()
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            failed.add(b["run_name"])
        elif b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b

def ratio(lib, peer):
    return medians[lib]["bytes_per_second"] / medians[peer]["bytes_per_second"]

print("| operation | peer | ratio | floor |")
print("|---|---|---|---|")
for lib, peer, operation, peer_text, floor in ROWS:
    if lib in medians and peer in medians:
        r = ratio(lib, peer)
        cell = f"{r:.3g}" + ("" if r >= floor else " (below)")
    else:
        cell = "failed"
    print(f"| {operation} | {peer_text} | {cell} | ≥ {floor:g} |")
f = medians.get(FORWARDING)
if f and FORWARDING_PAIR in medians:
    print(f"\nForwarding stream, `ReadLine` to the end: {f['real_time']:.3g} {f['time_unit']} "
          f"(median); throughput {ratio(FORWARDING, FORWARDING_PAIR):.3g} of the `CMem` row's.")
if failed:
    print("\nrows whose result differs from the peer's: " + ", ".join(sorted(failed)))
    sys.exit(1)
EOF
