#!/usr/bin/env bash
# Installs, builds (optimised) and runs the headless host; extra arguments go to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLUND_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target vorlund_host vorlund_native
./build/release/vorlund_host "$@"
