#!/usr/bin/env bash
# Installs what the library, its host, tests and benchmarks need (Debian, as root).
# python3-msgpack is for the tests alone: a second reader of the savegame format.
# With --with-clang also clang 14 and its sanitizer runtimes, build tools only: CI compiles
# everything with it once, so that the code stays portable between compilers, and builds
# its AddressSanitizer tree with it; and lld, the faster linker every tree then uses
# (without it the default linker serves). With --with-aarch64 also
# the AArch64 cross compiler, the arm64 libraries beside the machine's own and qemu-user
# (scripts/run-aarch64.sh).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libzstd-dev zstd libmsgpack-cxx-dev libfmt-dev
          libgtest-dev libgmock-dev libbenchmark-dev python3-msgpack)
if [ "${1:-}" = "--with-clang" ]; then
  packages+=(clang-14 libclang-rt-14-dev lld)
elif [ "${1:-}" = "--with-aarch64" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
    apt-get update -qq
  fi
  packages+=(g++-aarch64-linux-gnu qemu-user libzstd-dev:arm64 libfmt-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
