#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [--sanitize] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=ON
    shift
fi
dir=${1:-"$root/build"}
[ "$sanitize" = ON ] && [ -z "${1:-}" ] && dir="$root/build-sanitize"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE="$sanitize" >/dev/null
cmake --build "$dir" -j"$(nproc)"
