#!/usr/bin/env bash
# Builds and runs the results database fuzz target (clang's libFuzzer) by hand:
#   bash prepost/fuzz/build.sh [seconds | --compile-only]
exec bash "$(dirname "$0")/../../scripts/fuzz.sh" rltdb_fuzz "$@"
