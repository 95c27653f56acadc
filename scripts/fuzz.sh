#!/usr/bin/env bash
# Builds one fuzz target as a libFuzzer binary (clang, with AddressSanitizer and UBSan) through
# the project's CMake build, then runs it on a corpus folder:
#   bash scripts/fuzz.sh [--compile-only] TARGET CORPUS SECONDS [libFuzzer options...]
# The build folder is $FUZZ_BUILD (default /tmp/tetsolve-fuzz-build), shared by all targets.
# With --compile-only the target is built and not run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
compile_only=0
if [[ "${1:-}" == "--compile-only" ]]; then
  compile_only=1
  shift
fi
target="$1"
build="${FUZZ_BUILD:-/tmp/tetsolve-fuzz-build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTETSOLVE_FUZZ=ON -DTETSOLVE_SANITIZE=ON -DTETSOLVE_WERROR=OFF -DTETSOLVE_TESTS=OFF >/dev/null
cmake --build "$build" --target "$target" -j "${FUZZ_JOBS:-4}"
((compile_only)) && exit 0
corpus="$2"
seconds="$3"
shift 3
mkdir -p "$corpus"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
bin="$(find "$build" -name "$target" -type f -perm -u+x | head -1)"
"$bin" -max_total_time="$seconds" "$@" "$corpus"
