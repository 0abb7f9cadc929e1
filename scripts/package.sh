#!/usr/bin/env bash
# Builds the Debian package mivora-team (optimised as build/ is, stripped, without tests) into build-package/:
# the programs, libraries, profiles, man pages, bash completion, the boot unit and the Ansible
# collection. Prints the package's path. ZV_JOBS sets the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-package"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=OFF -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j"${ZV_JOBS:-$(nproc)}"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/mivora-team_*.deb
