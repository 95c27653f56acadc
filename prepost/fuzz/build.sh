#!/usr/bin/env bash
# Builds and runs the results database fuzz target (clang's libFuzzer), by hand:
#   bash prepost/fuzz/build.sh [seconds]      (default 60)
#   bash prepost/fuzz/build.sh --compile-only
# Seeds: small valid databases from the byte layout.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
if [[ "${1:-}" == "--compile-only" ]]; then
  exec bash "$root/scripts/fuzz.sh" --compile-only rltdb_fuzz
fi
corpus="${FUZZ_OUT:-/tmp/rltdb_fuzz}/corpus"
python3 "$here/seed.py" "$corpus"
exec bash "$root/scripts/fuzz.sh" rltdb_fuzz "$corpus" "${1:-60}" -max_len=8192
