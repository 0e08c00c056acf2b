#!/usr/bin/env bash
# Runs the benchmarks against the library of another commit in the same run: the commit's
# sources with this tree's bench/ are built (release) in a folder of their own, then both
# benchmark binaries run in turns, and the medians of each benchmark's items per second
# are printed side by side with their ratio (this tree / the other commit).
#
#   bash scripts/bench-compare.sh BASE_REF [FILTER] [ROUNDS]
#
# BASE_REF is any commit (e.g. main); FILTER a --benchmark_filter regex; ROUNDS the
# number of turns (default 5). This tree's release build is build/release.
# BENCH_BASE_BINARY names an already built base benchmark binary instead; BENCH_ARGS adds
# arguments to every run (e.g. --benchmark_min_time=0.3).
set -euo pipefail
cd "$(dirname "$0")/.."
base_ref=${1:?usage: bench-compare.sh BASE_REF [FILTER] [ROUNDS]}
filter=${2:-.}
rounds=${3:-5}
jobs=4

base_binary=${BENCH_BASE_BINARY:-}
if [ -z "$base_binary" ]; then
  base_dir=build/bench-base
  rm -rf "$base_dir/src"
  mkdir -p "$base_dir/src"
  git archive "$base_ref" | tar -x -C "$base_dir/src"
  rm -rf "$base_dir/src/bench"
  cp -r bench "$base_dir/src/bench"
  cmake -S "$base_dir/src" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORLUND_BUILD_TESTS=OFF >/dev/null
  cmake --build "$base_dir/build" -j "$jobs" --target vorlund_bench
  base_binary=$base_dir/build/vorlund_bench
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLUND_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs" --target vorlund_bench

results=$(mktemp -d)
for round in $(seq 1 "$rounds"); do
  for side in base head; do
    binary=build/release/vorlund_bench
    [ "$side" = base ] && binary=$base_binary
    # shellcheck disable=SC2086
    # The results go to a file of their own: the library prints its log limits' notices
    # on the standard output.
    "$binary" --benchmark_filter="$filter" --benchmark_out="$results/$side-$round.json" \
              --benchmark_out_format=json ${BENCH_ARGS:-} >/dev/null 2>&1
  done
done

python3 - "$results" "$rounds" "$base_ref" <<'EOF'
import json, statistics, sys
folder, rounds, base_ref = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rates = {"base": {}, "head": {}}
order = []
for side in rates:
    for r in range(1, rounds + 1):
        with open(f"{folder}/{side}-{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                rate = b.get("items_per_second") or b.get("bytes_per_second")
                if rate is None:
                    continue
                rates[side].setdefault(b["name"], []).append(rate)
                if b["name"] not in order:
                    order.append(b["name"])
print(f"{'benchmark (items or bytes per second)':60} {base_ref:>14} {'this tree':>14} {'ratio':>7}")
for name in order:
    base = statistics.median(rates["base"].get(name, [0])) if name in rates["base"] else None
    head = statistics.median(rates["head"].get(name, [0])) if name in rates["head"] else None
    fmt = lambda v: f"{v:14.4g}" if v else f"{'-':>14}"
    ratio = f"{head / base:7.2f}" if base and head else f"{'-':>7}"
    print(f"{name:60} {fmt(base)} {fmt(head)} {ratio}")
EOF
rm -rf "$results"
