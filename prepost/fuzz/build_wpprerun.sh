#!/usr/bin/env bash
# Builds and runs the pre-processing fuzz target (clang's libFuzzer) by hand:
#   bash prepost/fuzz/build_wpprerun.sh [seconds | --compile-only]
exec bash "$(dirname "$0")/../../scripts/fuzz.sh" wpprerun_fuzz "$@"
