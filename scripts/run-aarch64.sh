#!/usr/bin/env bash
# Builds the library, the host and the noise, terrain and float-control tests for AArch64
# with Debian's cross compiler and arm64 libraries, runs those tests under qemu-user and
# compares the host's --desync hash lines with an x86-64 host's (as root, on Debian x86-64).
# usage: bash scripts/run-aarch64.sh [X86_HOST]   (default build/dev/vorlund_host)
set -euo pipefail
cd "$(dirname "$0")/.."
x86_host=${1:-build/dev/vorlund_host}
bash scripts/install-deps.sh --with-aarch64
cmake -S . -B build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/aarch64-linux-gnu.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" \
      -DVORLUND_BUILD_BENCH=OFF -DVORLUND_LIBRARY_UNITY_BUILD=ON -DVORLUND_LIBRARY_UNITY_BATCH=48 \
      -DVORLUND_TEST_UNITY_BATCH=0 >/dev/null
cmake --build build/aarch64 --target vorlund_native vorlund_host tests_world tests_foundation
# The loader and the C library of the cross toolchain's root, the other arm64 libraries from
# the machine's multiarch folder.
root=/usr/aarch64-linux-gnu
run() {
  qemu-aarch64 -L "$root" -E LD_LIBRARY_PATH="$root/lib:/usr/lib/aarch64-linux-gnu" "$@"
}
status=0
run build/aarch64/tests_world --gtest_filter='FastNoise*:Noise*:*Terrain*:*Golden*' || status=1
run build/aarch64/tests_foundation --gtest_filter='LoadedLibrary.ControlWord*' || status=1
hashes() { grep -E '^host: tick [0-9]+ hash ' || true; }
arguments=(--unpaced --desync --threads 2 --ticks 120)
run build/aarch64/vorlund_host "${arguments[@]}" | hashes >build/aarch64/host-hashes.txt
if [ -x "$x86_host" ]; then
  "$x86_host" "${arguments[@]}" | hashes >build/aarch64/host-hashes-x86-64.txt
  if cmp -s build/aarch64/host-hashes.txt build/aarch64/host-hashes-x86-64.txt && [ -s build/aarch64/host-hashes.txt ]; then
    echo "aarch64: $(wc -l <build/aarch64/host-hashes.txt) hash lines equal x86-64's"
  else
    echo "aarch64: the hash lines differ from x86-64's"
    diff build/aarch64/host-hashes.txt build/aarch64/host-hashes-x86-64.txt | head -20 || true
    status=1
  fi
else
  echo "aarch64: no x86-64 host at $x86_host to compare with"
fi
exit $status
