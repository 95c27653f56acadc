#!/usr/bin/env bash
# Builds the solver and runs it on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTETSOLVE_TESTS=OFF
cmake --build build -j "$(nproc)"
./build/app/tetsolve -ver
