#!/usr/bin/env bash
# Installs what is missing, builds the programs, and opens the Team Management sheet on the embedded default
# machine.
# Extra arguments go to the host (see: build/bin/mivora-properties --help). With --profile FILE and no
# --state, the sheet opens on a fresh machine made from that profile (kept in out/profile-state). ZV_JOBS sets
# the build's parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --run
# Only what the sheet needs: the module, the host, zvteam and zvsim (scripts/test.sh builds the rest).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SANITIZE=OFF -DZV_BUILD_TESTS=OFF \
    -DZV_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"${ZV_JOBS:-$(nproc)}" --target zvteam mivora-properties zvteam_cli zvsim_tool
host="$root/build/bin/mivora-properties"

args=("$@")
has_profile=false
has_state=false
for a in "$@"; do
    case "$a" in
        --profile | --profile=*) has_profile=true ;;
        --state | --state=*) has_state=true ;;
    esac
done
if $has_profile && ! $has_state; then
    # A profile only makes a new machine: start one afresh so the profile shows.
    state="$root/out/profile-state"
    rm -rf "$state"
    mkdir -p "$root/out"
    args+=(--state "$state")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    mkdir -p "$root/out"
    shot="$root/out/team-management.png"
    echo "No display: showing the sheet on a virtual display and saving a picture of it to $shot"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$host" --screenshot "$shot" "${args[@]}"
fi
exec "$host" --tab "Team Management" "${args[@]}"
