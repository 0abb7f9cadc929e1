#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    clang libclang-rt-14-dev clang-format
    libwxgtk3.2-dev
    nlohmann-json3-dev
    libssl-dev
    libnl-3-dev libnl-route-3-dev libudev-dev
    libsystemd-dev
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    xvfb xauth
    imagemagick
    ansible-core
    strace
    qemu-system-x86 linux-image-amd64 busybox-static iproute2
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
