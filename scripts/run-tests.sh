#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan (warnings are errors) and runs all tests;
# then compiles every benchmark and fuzz target in Release (not run), so that they cannot rot,
# and one fuzz target as the libFuzzer binary that scripts/fuzz.sh builds with clang.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTETSOLVE_SANITIZE=ON -DTETSOLVE_WERROR=ON \
  -DTETSOLVE_TESTS=ON
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

# Compile only: the fuzz targets link the replay driver here (libFuzzer needs clang; see
# scripts/fuzz.sh for the runs by hand).
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTETSOLVE_TESTS=OFF \
  -DTETSOLVE_BENCH=ON -DTETSOLVE_FUZZ=ON
cmake --build build-release -j "$jobs"

# Compile only, with clang as scripts/fuzz.sh builds it: the engine-input target, the one that
# links every library of the engine (unitio included); only that target is built.
FUZZ_BUILD=build-fuzz FUZZ_JOBS="$jobs" bash scripts/fuzz.sh korrun_fuzz --compile-only
