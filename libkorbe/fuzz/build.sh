#!/usr/bin/env bash
# Builds and runs the engine-input fuzz target (clang's libFuzzer) by hand:
#   bash libkorbe/fuzz/build.sh [seconds | --compile-only] [libFuzzer options]
exec bash "$(dirname "$0")/../../scripts/fuzz.sh" korrun_fuzz "$@"
