#!/usr/bin/env bash
# Builds the solver and runs its pre-processing on the bundled example study: a 60 x 40 x 2 mm
# plate clamped at one end with a load at the other. The engine input file is written to
# build/example/plate_k.inp.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTETSOLVE_TESTS=OFF
cmake --build build -j "$(nproc)"
mkdir -p build/example
./build/app/tetsolve data/examples/plate.udm -output build/example/plate -step1
echo "Engine input written: build/example/plate_k.inp"
