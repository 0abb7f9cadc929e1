#!/usr/bin/env bash
# Installs what is missing, builds optimised (build-bench/) and runs the benchmarks: the library's
# costly paths beside their floors, the page's refresh beside the enumeration, then the programs as
# a user runs them (on a virtual display when there is none). Extra arguments go to library_bench
# and page_bench; ZV_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"${ZV_JOBS:-$(nproc)}" --target library_bench page_bench process_bench
bin="$root/build-bench/bin"
"$bin/library_bench" "$@"
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
"${display[@]}" "$bin/page_bench" "$@"
"${display[@]}" "$bin/process_bench"
