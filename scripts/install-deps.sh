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
    cockpit-ws cockpit-bridge chromium nodejs
)

# Building the packages (their Build-Depends) and checking them.
package_packages=(
    debhelper dpkg-dev fakeroot lintian
    scdoc ansible-core python3
    bash-completion man-db tmux
    nodejs cockpit-bridge
)

packages=("${run_packages[@]}")
case "${1:-}" in
    --run) ;;
    --package) packages+=("${package_packages[@]}") ;;
    *) packages+=("${test_packages[@]}") ;;
esac
# npm comes with some builds of nodejs; Debian's own is a package of its own.
case "${1:-}" in
    --run) ;;
    *) command -v npm >/dev/null || packages+=(npm) ;;
esac

# The Cockpit page's npm packages (PatternFly, and playwright-core for its browser tests), as the
# committed lock file names them.
npm_packages() {
    [ "${1:-}" = "--run" ] && return 0
    local dir="$root/integrations/cockpit"
    if ! (cd "$dir" && node -e 'const a=require("./package-lock.json").packages,b=require("./node_modules/.package-lock.json").packages;for(const k of Object.keys(a))if(k&&(!b[k]||b[k].version!==a[k].version))process.exit(1)' 2>/dev/null); then
        echo "Installing the Cockpit page's npm packages"
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}
root=$(cd "$(dirname "$0")/.." && pwd)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    npm_packages "${1:-}"
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_packages "${1:-}"
