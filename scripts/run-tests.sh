#!/usr/bin/env bash
# Checks the layer order of the includes, then installs, builds and runs every test:
# all of them under AddressSanitizer and UndefinedBehaviorSanitizer, built by clang, the
# threaded ones again under ThreadSanitizer, built by gcc: the library must build with both
# compilers. First clang compiles the library, the host and the benchmarks once without
# sanitizers (only the crash tests run its library, which they need free of sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check-layers.sh
bash scripts/install-deps.sh --with-clang
jobs=$(nproc)
passed=0
failed=0
tests_passed=0
tests_failed=0

# Runs ctest in a build folder and adds its counts to the totals: ctest's entries (a
# suite each, or a test of a suite that runs its tests one per process) and the tests
# that gtest reports in them.
run_ctest() {
  local dir=$1 log
  log=$(mktemp)
  local status=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" || status=$?
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$summary" ]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
    passed=$((passed + t - f))
    failed=$((failed + f))
  fi
  local gtest_log="$dir/Testing/Temporary/LastTest.log"
  if [ -f "$gtest_log" ]; then
    tests_passed=$((tests_passed + $(awk '/^\[  PASSED  \] [0-9]+ tests?\.$/ {n += $4} END {print n + 0}' "$gtest_log")))
    tests_failed=$((tests_failed + $(awk '/^\[  FAILED  \] [0-9]+ tests?, listed below:$/ {n += $4} END {print n + 0}' "$gtest_log")))
  fi
  return $status
}

# The CPU time the run's children have used so far (user and system), after each stage:
# where the run's cost goes.
cpu_so_far() {
  local log
  log=$(mktemp)
  times >"$log"  # the builtin in this shell: a subshell would count only its own children
  echo "== CPU time after $1 (user, system): $(tail -n 1 "$log")"
  rm -f "$log"
}

status=0
# The clang tree is compiled, not run (but for the crash tests' library): unoptimised and
# without debug information it costs a fraction of an optimised build. It builds the
# library, the host and the benchmarks. The sanitizer trees keep line tables for their
# reports, and -O1, the sanitizers' own advice. The ASan tree is clang's: it compiles the
# unoptimised test programs in little more than half of gcc's time.
sanitizer_flags="-O1 -g1 -DNDEBUG"
# Each tree is compiled once from scratch: the library's sources go 48 to a unit, and so
# do the host's content and the benchmarks (a unit compiles the headers and the templates
# its sources share once: a third less than eight to a unit), and each test program is one
# unit (its files parse the shared headers and
# instantiate gtest once).
unity=(-DVORLUND_LIBRARY_UNITY_BUILD=ON -DVORLUND_LIBRARY_UNITY_BATCH=48 -DVORLUND_TEST_UNITY_BATCH=0)
echo "== clang 14: library, host and benchmarks"
CXX=clang++-14 cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g0 -DNDEBUG" "${unity[@]}" >/dev/null
cmake --build build/clang -j "$jobs" --target vorlund_native vorlund_host vorlund_bench || status=1
cpu_so_far "the clang tree"

# The benchmarks are built by clang only; they are run by hand.
CXX=clang++-14 cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLUND_SANITIZER=address \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
      -DVORLUND_BUILD_BENCH=OFF -DVORLUND_PLAIN_LIBRARY_FILE="$PWD/build/clang/libvorlund_native.so" "${unity[@]}" >/dev/null
cmake --build build/asan -j "$jobs"
cpu_so_far "building the ASan tree"
# Ten frames of each allocation's stack are enough to find where a reported block came
# from; the default of thirty makes every allocation of the tests unwind further. Freed
# blocks wait in a quarantine of 64 MB before reuse (a use after free within the next
# 64 MB of frees is caught): the default 256 MB makes the host's games touch fresh pages
# for most allocations.
export ASAN_OPTIONS=detect_leaks=1:malloc_context_size=10:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build/asan || status=1
cpu_so_far "the ASan tests"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLUND_SANITIZER=thread \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
      -DVORLUND_BUILD_BENCH=OFF "${unity[@]}" >/dev/null
cmake --build build/tsan -j "$jobs"
cpu_so_far "building the TSan tree"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_ctest build/tsan || status=1
cpu_so_far "the TSan tests"

echo "ctest entries: $passed passed, $failed failed; tests: $tests_passed passed, $tests_failed failed"
exit $status
