#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [--sanitize | --fuzz] [BUILD_DIR]
#   --sanitize  everything under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize)
#   --fuzz      the libFuzzer targets and what they run on, with clang (build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=plain
case "${1:-}" in
    --sanitize) mode=sanitize; shift ;;
    --fuzz) mode=fuzz; shift ;;
esac
case "$mode" in
    plain) dir=${1:-"$root/build"}; options=(-DZV_SANITIZE=OFF -DZV_BUILD_TESTS=ON -DZV_BUILD_BENCH=ON) ;;
    sanitize) dir=${1:-"$root/build-sanitize"}; options=(-DZV_SANITIZE=ON -DZV_BUILD_TESTS=ON -DZV_BUILD_BENCH=ON) ;;
    fuzz) dir=${1:-"$root/build-fuzz"}
          options=(-DZV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++) ;;
esac
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
