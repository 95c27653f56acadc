#!/usr/bin/env bash
# Builds and runs the study-file reader fuzz target (clang's libFuzzer), by hand:
#   bash udm/fuzz/build.sh [seconds]      (default 120)
#   bash udm/fuzz/build.sh --compile-only
# The study-file fixtures of the tests are the seeds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
if [[ "${1:-}" == "--compile-only" ]]; then
  exec bash "$root/scripts/fuzz.sh" --compile-only udmread_fuzz
fi
corpus="${FUZZ_OUT:-/tmp/udmread_fuzz}/corpus"
mkdir -p "$corpus"
cp "$root"/udm/tests/data/*.udm "$corpus/"
exec bash "$root/scripts/fuzz.sh" udmread_fuzz "$corpus" "${1:-120}" -max_len=16384 \
  -close_fd_mask=2 -dict="$here/udm.dict"
