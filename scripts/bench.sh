#!/usr/bin/env bash
# Installs what is missing, builds optimised (build-bench/) and runs the benchmarks: the library's
# costly paths beside their floors, then the programs as a user runs them (under Xvfb when there
# is no display). Arguments go to library_bench (e.g. --benchmark_filter=restore); ZV_JOBS sets
# the build's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"${ZV_JOBS:-$(nproc)}" --target library_bench process_bench
bin="$root/build-bench/bin"
"$bin/library_bench" "$@"
if [ -n "${DISPLAY:-}" ]; then
    "$bin/process_bench"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/process_bench"
fi
