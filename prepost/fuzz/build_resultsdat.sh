#!/usr/bin/env bash
# Builds and runs the results catalogue fuzz target (clang's libFuzzer) by hand:
#   bash prepost/fuzz/build_resultsdat.sh [seconds | --compile-only]
exec bash "$(dirname "$0")/../../scripts/fuzz.sh" resultsdat_fuzz "$@"
