#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is
# missing. Safe to run again: it installs nothing that is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev
  # Compressed captures: reading gzip and zstd, and the recorders writing them
  zlib1g-dev libzstd-dev python3-zstandard
  # Installing: the man page made from markdown, man -l in its test, the
  # Debian package's dependencies found by dpkg-shlibdeps (with file)
  go-md2man man-db dpkg-dev file
  # quorl view's tests and benchmarks: an HTTP client; its page's tests drive Debian's chromium
  libcpp-httplib-dev
  chromium chromium-driver python3-selenium
  clang libclang-rt-dev clang-format
  # The PyVISA recorder and its tests: Debian's python3 with PyVISA and
  # pyvisa-py, and its headers for the recorder's accelerator; network
  # namespaces for the VXI-11 simulator
  python3 python3-dev python3-pyvisa python3-pyvisa-py python3-pytest python3-setuptools python3-venv
  iproute2 util-linux
  # The native recorder's tests: their stand-in VISA library's network client
  liblxi-dev
  # bench/compare.sh: GNU time and the tools it measures quorl against
  time xxd jq bsdextrautils mawk diffutils
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
