#!/usr/bin/env bash
# How long a fresh clone takes to show the Team Management sheet: clones this checkout's HEAD into a
# temporary folder and times its scripts/run.sh without a display (so the sheet is drawn on a virtual
# display, saved as out/team-management.png, and the host exits). Prints the wall time and the CPU time
# of everything it ran (the build, mostly). ZV_JOBS sets the build's parallel jobs (default: every
# processor). The packages must be installed already: apt-get is not part of the figure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zv-fresh-clone-XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/clone"
cd "$work/clone"
TIMEFORMAT='wall %R s, CPU %U s user + %S s system'
echo "scripts/run.sh on a fresh clone of $(git rev-parse --short HEAD), ${ZV_JOBS:-$(nproc)} jobs:"
time (env -u DISPLAY -u WAYLAND_DISPLAY scripts/run.sh --state "$work/state" >"$work/run.log" 2>&1 ||
      { cat "$work/run.log"; exit 1; })
test -s out/team-management.png || { echo "no picture of the sheet"; exit 1; }
echo "the sheet: out/team-management.png ($(stat -c %s out/team-management.png) bytes)"
