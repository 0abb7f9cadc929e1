#!/usr/bin/env bash
# Installs what is missing, builds optimised (build-bench/) and runs the benchmarks: the library's
# costly paths beside their floors, the page's refresh beside its tree floor, the programs as a
# user runs them (on a virtual display when there is none), the restore fuzzer's rate (built with
# clang in build-fuzz/), and in a QEMU guest one team change on the kernel machine beside its
# netlink requests. Ends with a summary table of every measure that has a target.
# Extra arguments go to library_bench and page_bench; ZV_JOBS sets the build's parallel jobs
# (default: every processor); ZV_FUZZ_RATE_SECONDS how long the fuzzer runs (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=${ZV_JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF >/dev/null
targets=(library_bench page_bench process_bench)
cmake --build "$root/build-bench" --target help | grep '\bkernel_bench\b' >/dev/null && targets+=(kernel_bench)
cmake --build "$root/build-bench" -j"$jobs" --target "${targets[@]}"
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs" --target config_restore_fuzz
bin="$root/build-bench/bin"
summary=$(mktemp -d)
trap 'rm -rf "$summary"' EXIT
"$bin/library_bench" "$@"
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
"${display[@]}" "$bin/page_bench" "$@" | tee "$summary/page"
"${display[@]}" "$bin/process_bench" | tee "$summary/process"
# One team change on the kernel machine beside the same netlink requests, in the guest (a kernel
# with bonding; tests/kernel/README.md).
if [ -x "$bin/kernel_bench" ]; then
    (cd "$root" && scripts/kernel-guest.sh --timeout 900 -- \
        bench/kernel_bench.sh "$bin/kernel_bench")
fi

# The restore fuzzer from its seeds, in a corpus folder of its own.
mkdir -p "$summary/corpus"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$root/build-fuzz/bin/config_restore_fuzz" \
    -max_total_time="${ZV_FUZZ_RATE_SECONDS:-20}" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    "$summary/corpus" "$root/tests/fuzz/corpus/config_restore_fuzz" 2>"$summary/fuzz" >/dev/null || true
rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$summary/fuzz")

echo
echo "Summary (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-46s %10s %10s %7s  %-8s %s\n' measure value floor ratio target verdict
grep -h '^summary|' "$summary/page" "$summary/process" | while IFS='|' read -r _ name value floor unit target; do
    # Parenthesised: a bare ">" in awk's printf is a redirection to a file.
    ratio=$(awk -v v="$value" -v f="$floor" 'BEGIN { printf "%.2f", (f > 0 ? v / f : 0) }')
    limit=${target#<=}
    verdict=$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r != "" && r + 0 > 0 && r + 0 <= l + 0) ? "met" : "NOT MET" }')
    printf '%-46s %10s %10s %7s  %-8s %s (%s)\n' "$name" "$value" "$floor" "$ratio" "$target" "$verdict" "$unit"
done
verdict=$(awk -v r="${rate:-0}" 'BEGIN { print (r + 0 >= 540) ? "met" : "NOT MET" }')
printf '%-46s %10s %10s %7s  %-8s %s\n' "restore fuzz inputs per second" "${rate:-?}" "" "" ">=540" "$verdict"
