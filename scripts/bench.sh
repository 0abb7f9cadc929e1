#!/usr/bin/env bash
# Installs what is missing, builds optimised (build-bench/) and runs the benchmarks: the library's
# costly paths beside their floors, the page's refresh beside the enumeration, then the programs as
# a user runs them (on a virtual display when there is none), and in a QEMU guest one team change on
# the kernel machine beside its netlink requests. Extra arguments go to library_bench
# and page_bench; ZV_JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
targets=(library_bench page_bench process_bench)
cmake --build "$root/build-bench" --target help | grep -q '\bkernel_bench\b' && targets+=(kernel_bench)
cmake --build "$root/build-bench" -j"${ZV_JOBS:-$(nproc)}" --target "${targets[@]}"
bin="$root/build-bench/bin"
"$bin/library_bench" "$@"
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
"${display[@]}" "$bin/page_bench" "$@"
"${display[@]}" "$bin/process_bench"
# One team change on the kernel machine beside the same netlink requests, in the guest (a kernel
# with bonding; tests/kernel/README.md).
if [ -x "$bin/kernel_bench" ]; then
    (cd "$root" && scripts/kernel-guest.sh --timeout 900 -- \
        bench/kernel_bench.sh "$bin/kernel_bench")
fi
