#!/usr/bin/env bash
# Builds and runs the results catalogue fuzz target (clang's libFuzzer), by hand:
#   bash prepost/fuzz/build_resultsdat.sh [seconds]      (default 60)
#   bash prepost/fuzz/build_resultsdat.sh --compile-only
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
if [[ "${1:-}" == "--compile-only" ]]; then
  exec bash "$root/scripts/fuzz.sh" --compile-only resultsdat_fuzz
fi
corpus="${FUZZ_OUT:-/tmp/resultsdat_fuzz}/corpus"
mkdir -p "$corpus"
printf 'TITL { VRSN { "1" } DATE { "d" } }\nNDDT { 6250 3 INDP { "t" "s" } DEPT { "a" "b" } PLTD { "XY" } NAME { "n" } }\nELDT { 6160 1 0.7 DEPT { "e" "f" } }\nTXDT { 11 DEPT { "t" } }\n' > "$corpus/seed"
exec bash "$root/scripts/fuzz.sh" resultsdat_fuzz "$corpus" "${1:-60}" -max_len=4096
