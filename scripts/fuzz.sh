#!/usr/bin/env bash
# Builds one fuzz target as a libFuzzer binary (clang, with AddressSanitizer and UBSan) through
# the project's CMake build, seeds its corpus and runs it:
#   bash scripts/fuzz.sh TARGET [SECONDS]      run for SECONDS (each target has a default)
#   bash scripts/fuzz.sh TARGET --compile-only build only
# Build folder: $FUZZ_BUILD (default /tmp/tetsolve-fuzz-build), shared by all targets; corpus:
# $FUZZ_OUT/corpus (default /tmp/TARGET/corpus). More libFuzzer options may follow SECONDS.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: fuzz.sh TARGET [SECONDS | --compile-only]}"
shift
build="${FUZZ_BUILD:-/tmp/tetsolve-fuzz-build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTETSOLVE_FUZZ=ON -DTETSOLVE_SANITIZE=ON -DTETSOLVE_WERROR=OFF -DTETSOLVE_TESTS=OFF >/dev/null
cmake --build "$build" --target "$target" -j "${FUZZ_JOBS:-4}"
if [[ "${1:-}" == "--compile-only" ]]; then
  exit 0
fi

corpus="${FUZZ_OUT:-/tmp/$target}/corpus"
mkdir -p "$corpus"
seconds=60
options=()
case "$target" in
  vekstream_fuzz)
    seconds=120
    ;;
  udmread_fuzz)
    # The study-file fixtures of the tests are the seeds.
    seconds=120
    cp "$root"/udm/tests/data/*.udm "$corpus/"
    options=(-max_len=16384 -close_fd_mask=2 -dict="$root/udm/fuzz/udm.dict")
    ;;
  rltdb_fuzz)
    # Small valid databases from the byte layout.
    python3 "$root/prepost/fuzz/seed.py" "$corpus"
    options=(-max_len=8192)
    ;;
  wpprerun_fuzz)
    # Generated studies of every kind the pre-processing takes, and the study fixtures.
    seconds=600
    gen="$root/tests/tools/gen_study.py"
    python3 "$gen" --no-comments -o "$corpus/cube.udm" --cells 1 1 1 --clamp zmin --force zmax 0 0 -10
    python3 "$gen" --no-comments -o "$corpus/plate.udm" --plate 0.004 0.004 0.0006 --cells 2 2 1 \
      --analysis 2 --clamp xmin --traction xmax 1e5 0 0 --param 672=10 --param 683=0.5
    python3 "$gen" --no-comments -o "$corpus/supports.udm" --cells 1 1 1 --support zmin 1,1,1 \
      --pressure zmax 1e5 --displacement xmax 0.0001 0 0
    python3 "$gen" --no-comments -o "$corpus/insert.udm" --cells 4 4 4 --clamp zmin \
      --traction zmax 0 0 -100000 --insert 0.004 0.006 0.004 0.006 0 0.01
    python3 "$gen" --no-comments -o "$corpus/shot.udm" --cells 2 1 1 --clamp xmin --force xmax 0 -5 0 \
      --second-shot 0.005 0.01 0 0.01 0 0.01 --second-material pp
    python3 "$gen" --no-comments -o "$corpus/modal.udm" --cells 1 1 1 --analysis 4 --clamp zmin
    cp "$root"/prepost/tests/data/*.udm "$corpus/"
    options=(-max_len=32768 -close_fd_mask=1 -detect_leaks=0 -dict="$root/udm/fuzz/udm.dict")
    # A refused study ends its run half-way: what that run allocated is never freed.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    ;;
  korrun_fuzz)
    # Engine inputs the program writes for small studies of every analysis kind (seeds.sh).
    seconds=1200
    cp "$root"/libkorbe/fuzz/seeds/*.inp "$corpus/"
    options=(-max_len=32768 -close_fd_mask=1 -timeout=60)
    ;;
  resultsdat_fuzz)
    printf 'TITL { VRSN { "1" } DATE { "d" } }\nNDDT { 6250 3 INDP { "t" "s" } DEPT { "a" "b" } PLTD { "XY" } NAME { "n" } }\nELDT { 6160 1 0.7 DEPT { "e" "f" } }\nTXDT { 11 DEPT { "t" } }\n' \
      > "$corpus/seed"
    options=(-max_len=4096)
    ;;
esac
if [[ $# -gt 0 ]]; then
  seconds="$1"
  shift
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
bin="$(find "$build" -name "$target" -type f -perm -u+x | head -1)"
"$bin" -max_total_time="$seconds" "${options[@]}" "$@" "$corpus"
