#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
pkgs=(g++ clang libomp-dev cmake ninja-build pkg-config bison python3
      libgtest-dev libgmock-dev libbenchmark-dev
      zlib1g-dev libtirpc-dev libpugixml-dev libmetis-dev
      ocl-icd-opencl-dev opencl-headers pocl-opencl-icd clinfo)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
