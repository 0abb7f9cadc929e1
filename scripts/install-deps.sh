#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
#   scripts/install-deps.sh         everything (building, running, testing, packaging)
#   scripts/install-deps.sh --run   only what building and running the programs needs (scripts/run.sh)
#   scripts/install-deps.sh --package   what building and checking the Debian packages needs
#                                   (scripts/package.sh, scripts/package-check.sh)
set -euo pipefail

# Building the module, the host, zvteam and zvsim, and showing the sheet without a display.
run_packages=(
    g++ cmake make pkg-config
    libwxgtk3.2-dev libatk1.0-dev
    nlohmann-json3-dev
    libssl-dev
    libnl-3-dev libnl-route-3-dev libudev-dev
    libsystemd-dev
    libcli11-dev
    libyaml-dev
    xvfb xauth
)

# The tests, benchmarks, fuzzing, the kernel guest, the man pages and the package.
test_packages=(
    clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    imagemagick
    ansible-core
    strace
    qemu-system-x86 linux-image-amd64 busybox-static iproute2
    scdoc bash-completion dpkg-dev man-db
    debhelper lintian fakeroot tmux
    dbus at-spi2-core python3-pyatspi
)

# Building the packages (their Build-Depends) and checking them.
package_packages=(
    debhelper dpkg-dev fakeroot lintian
    scdoc ansible-core python3
    bash-completion man-db tmux
)

packages=("${run_packages[@]}")
case "${1:-}" in
    --run) ;;
    --package) packages+=("${package_packages[@]}") ;;
    *) packages+=("${test_packages[@]}") ;;
esac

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
