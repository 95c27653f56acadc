#!/usr/bin/env bash
# Builds and runs the token stream fuzz target (clang's libFuzzer) by hand:
#   bash shell/fuzz/build.sh [seconds | --compile-only]
exec bash "$(dirname "$0")/../../scripts/fuzz.sh" vekstream_fuzz "$@"
