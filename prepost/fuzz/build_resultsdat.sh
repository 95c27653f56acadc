#!/usr/bin/env bash
# Builds and runs the results catalogue fuzz target (clang's libFuzzer), by hand only:
#   bash prepost/fuzz/build_resultsdat.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
out="${FUZZ_OUT:-/tmp/resultsdat_fuzz}"
mkdir -p "$out/corpus"
bison -o "$out/resultsdatgram.cpp" --defines="$out/resultsdatgram.h" "$root/prepost/src/resultsdatgram.y"
# The memory pool tells the sanitizer about its blocks only where the compiler names it (gcc).
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
  -D__SANITIZE_ADDRESS__=1 -DTETSOLVE_DATA_DIR="\"$root/data\"" \
  -I"$root/prepost/include" -I"$root/prepost/src" -I"$root/shell/include" -I"$root/shell/src" -I"$out" \
  "$here/resultsdat_fuzz.cpp" "$root/prepost/src/resultsdat.cpp" "$out/resultsdatgram.cpp" \
  "$root"/shell/src/*.cpp -fopenmp -lz -lpugixml -ldl -lpthread -o "$out/resultsdat_fuzz"
printf 'TITL { VRSN { "1" } DATE { "d" } }\nNDDT { 6250 3 INDP { "t" "s" } DEPT { "a" "b" } PLTD { "XY" } NAME { "n" } }\nELDT { 6160 1 0.7 DEPT { "e" "f" } }\nTXDT { 11 DEPT { "t" } }\n' > "$out/corpus/seed"
"$out/resultsdat_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
