#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (under a virtual display when there is none);
# then builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit and window tests again;
# then runs each fuzz target for a bounded time, and its kept crash inputs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The layers' include rules and no include circles: a second, before anything is built.
python3 "$root/scripts/check-layers.py"
"$root/scripts/install-deps.sh"
# The tree as the root .clang-format has it (scripts/format.sh formats it).
"$root/scripts/format.sh" --check
"$root/scripts/build.sh"

display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
jobs=$(nproc)
(cd "$root/build" && "${display[@]}" ctest --output-on-failure --timeout 600 -j"$jobs" -LE 'fuzz|kernel')

# The Debian packages: built, lintian-clean, installed with apt-get, run, completed at, purged to nothing.
"$root/scripts/package-check.sh"

# The kernel suite, in one QEMU guest on a real kernel with bonding and 8021q (tests/kernel/README.md).
(cd "$root" && scripts/kernel-guest.sh --share "$root" --timeout 1800 -- \
    ctest --test-dir "$root/build" -L kernel --output-on-failure --timeout 300)

# Any sanitizer report fails the run.
"$root/scripts/build.sh" --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-sanitize" && "${display[@]}" ctest --output-on-failure --timeout 900 -j"$jobs" -L 'unit|ui')

# The fuzz targets (clang), about 30 seconds each. A crash fails the run and leaves its input under
# build-fuzz/tests/fuzz/artifacts/; keep it in tests/fuzz/regressions/<target>/ once mended.
"$root/scripts/build.sh" --fuzz
(cd "$root/build-fuzz" && ctest --output-on-failure --timeout 300 -j"$jobs" -L fuzz)
