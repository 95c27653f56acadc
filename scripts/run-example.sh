#!/usr/bin/env bash
# Builds the solver and runs the whole job on the bundled example study: a 60 x 40 x 2 mm ABS
# plate clamped at one end with a 10 N load at the other. The results database is written to
# build/example/plate.ow4. A full run ends with exit code 4; the script reports success when the
# run ended so and the results database exists.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTETSOLVE_TESTS=OFF || exit 1
cmake --build build -j "$(nproc)" || exit 1
mkdir -p build/example
rm -f build/example/plate.ow4
./build/app/tetsolve data/examples/plate.udm -output build/example/plate
status=$?
if [ "$status" -eq 4 ] && [ -s build/example/plate.ow4 ]; then
  echo "Results database written: build/example/plate.ow4"
  echo "Messages of the run: build/example/plate.out"
  exit 0
fi
echo "The example run failed (exit code $status); see build/example/plate.out" >&2
exit 1
