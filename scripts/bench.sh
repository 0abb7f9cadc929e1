#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmarks (optimised build in build-bench/): the
# library's costly paths, then the page's refresh beside the enumeration (on a virtual display when
# there is none). Extra arguments go to both programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" --target library_bench page_bench
"$root/build-bench/bin/library_bench" "$@"
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
"${display[@]}" "$root/build-bench/bin/page_bench" "$@"
