#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmarks (optimised build in build-bench/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target library_bench
exec "$root/build-bench/bin/library_bench" "$@"
