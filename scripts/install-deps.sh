#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and run the project.
# Does nothing (and needs no network) when they are all installed already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libopencv-dev liblinear-dev libx11-dev
  libgtest-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libyaml-cpp-dev libtinyxml2-dev
  xvfb xdotool groff-base
  libjpeg62-turbo-dev parallel
  clang libclang-rt-14-dev libomp-dev time
  pybind11-dev python3-dev python3-numpy python3-pytest
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "All build and test packages are installed."
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}; run this script as root or install sudo." >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
