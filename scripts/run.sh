#!/usr/bin/env bash
# Installs what is missing, builds, and opens the Team Management sheet on the embedded default machine.
# Extra arguments go to the host (see: build/bin/mivora-properties --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
host="$root/build/bin/mivora-properties"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    mkdir -p "$root/out"
    shot="$root/out/team-management.png"
    echo "No display: showing the sheet on a virtual one and saving a picture of it to $shot"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$host" --screenshot "$shot" "$@"
fi
exec "$host" --tab "Team Management" "$@"
