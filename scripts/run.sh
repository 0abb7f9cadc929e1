#!/usr/bin/env bash
# Installs what is missing, builds, and opens the Team Management sheet on the embedded default machine.
# Extra arguments go to the host (see: build/bin/mivora-properties --help). With --profile FILE and no
# --state, the sheet opens on a fresh machine made from that profile (kept in out/profile-state).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
host="$root/build/bin/mivora-properties"

args=("$@")
has_profile=false
has_state=false
for a in "$@"; do
    [ "$a" = "--profile" ] && has_profile=true
    [ "$a" = "--state" ] && has_state=true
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
