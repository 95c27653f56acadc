#!/usr/bin/env bash
# Writes the seed corpus of korrun_fuzz into libkorbe/fuzz/seeds/: the engine inputs that the
# program's "-step1" run writes for small generated studies of every analysis kind and load
# the engine takes (linear, nonlinear, modal, buckling, an insert, pressure and traction, a
# prescribed displacement, a second shot; 4-node and 10-node tetrahedra).
#   bash libkorbe/fuzz/seeds.sh TETSOLVE     TETSOLVE: a built program
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="$(realpath "${1:?usage: seeds.sh TETSOLVE}")"
out="$root/libkorbe/fuzz/seeds"
gen="$root/tests/tools/gen_study.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# name, element order, study options
seed() {
  local name="$1" order="$2"
  shift 2
  python3 "$gen" --no-comments -o "$work/$name.udm" "$@"
  (cd "$work" && "$program" "$name.udm" -output "$name" "$order" -step1 >/dev/null)
  # a seed the engine does not run to its end would only teach the fuzzer the input phase
  (cd "$work" && "$program" "$name.udm" -output "$name" -korbe "${name}_k.inp" >"$name.log" 2>&1) ||
    { tail -5 "$work/$name.log"; exit 1; }
  grep -q "ended normally" "$work/$name.log"
  cp "$work/${name}_k.inp" "$out/$name.inp"
}

seed linear -tet4 --cells 1 1 1 --clamp zmin --force zmax 0 0 -10
seed linear10 -tet10 --cells 1 1 1 --clamp zmin --force zmax 0 0 -10
seed nonlinear -tet4 --cells 1 1 1 --clamp zmin --force zmax 0 0 -10 --analysis 2
seed modal -tet4 --cells 1 1 2 --clamp zmin --analysis 4
seed buckling -tet4 --cells 1 1 2 --clamp zmin --force zmax 0 0 -10 --analysis 3 --param 684=2
seed insert -tet4 --cells 2 2 2 --clamp zmin --traction zmax 0 0 -100000 \
  --insert 0 0.005 0 0.005 0 0.01
seed pressure -tet4 --cells 1 1 1 --support zmin 1,1,1 --pressure zmax 1e5 \
  --displacement xmax 0.0001 0 0
seed shot -tet4 --cells 2 1 1 --clamp xmin --force xmax 0 -5 0 \
  --second-shot 0.005 0.01 0 0.01 0 0.01 --second-material pp
