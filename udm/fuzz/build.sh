#!/usr/bin/env bash
# Builds and runs the study-file reader fuzz target (clang's libFuzzer) by hand:
#   bash udm/fuzz/build.sh [seconds | --compile-only]
exec bash "$(dirname "$0")/../../scripts/fuzz.sh" udmread_fuzz "$@"
