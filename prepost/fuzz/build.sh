#!/usr/bin/env bash
# Builds and runs the results database fuzz target (clang's libFuzzer), by hand only:
#   bash prepost/fuzz/build.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
out="${FUZZ_OUT:-/tmp/rltdb_fuzz}"
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
  -I"$root/prepost/include" $(pkg-config --cflags libtirpc) \
  "$here/rltdb_fuzz.cpp" "$root"/prepost/src/rltdb{,xdr,index,block,dataset,calls}.cpp \
  $(pkg-config --libs libtirpc) -o "$out/rltdb_fuzz"
# Seeds: a small valid database written by the production writer.
"$out/rltdb_fuzz" -runs=0 >/dev/null 2>&1 || true
python3 "$here/seed.py" "$out/corpus"
"$out/rltdb_fuzz" -max_total_time="${1:-60}" -max_len=8192 "$out/corpus"
