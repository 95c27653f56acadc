#!/usr/bin/env bash
# Builds and runs the study-file reader fuzz target (clang's libFuzzer), by hand only:
#   bash udm/fuzz/build.sh [seconds]
# The study-file fixtures of the tests are the seeds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
out="${FUZZ_OUT:-/tmp/udmread_fuzz}"
mkdir -p "$out/corpus" "$out/gen"
bison -o "$out/gen/udmparse.cpp" "$root/udm/src/udmparse.y"
# -D__SANITIZE_ADDRESS__: clang does not define it, and the memory pool needs it.
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -D__SANITIZE_ADDRESS__ -DTETSOLVE_DATA_DIR="\"$root/data\"" -fopenmp=libgomp \
  -I"$root/shell/include" -I"$root/shell/src" -I"$root/udm/include" -I"$root/udm/src" \
  $(pkg-config --cflags pugixml) \
  "$here/udmread_fuzz.cpp" "$out/gen/udmparse.cpp" "$root"/udm/src/*.cpp "$root"/shell/src/*.cpp \
  $(pkg-config --libs pugixml) -lz -ldl -lgomp -lpthread -o "$out/udmread_fuzz"
cp "$root"/udm/tests/data/*.udm "$out/corpus/"
"$out/udmread_fuzz" -max_total_time="${1:-120}" -max_len=16384 -close_fd_mask=2 \
  -dict="$here/udm.dict" "$out/corpus"
