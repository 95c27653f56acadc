#!/usr/bin/env bash
# Builds and runs the token stream fuzz target (clang's libFuzzer), by hand:
#   bash shell/fuzz/build.sh [seconds]      (default 120)
#   bash shell/fuzz/build.sh --compile-only
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
if [[ "${1:-}" == "--compile-only" ]]; then
  exec bash "$root/scripts/fuzz.sh" --compile-only vekstream_fuzz
fi
corpus="${FUZZ_OUT:-/tmp/vekstream_fuzz}/corpus"
exec bash "$root/scripts/fuzz.sh" vekstream_fuzz "$corpus" "${1:-120}"
