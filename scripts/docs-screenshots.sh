#!/usr/bin/env bash
# Makes the pictures of docs/screens.md through the host, so that they show what the program shows:
#   scripts/docs-screenshots.sh [BUILD_DIR]     (default: build; run scripts/build.sh first)
# Each picture is taken on a machine of its own, made from the test profile with two teams.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
host="$build/bin/mivora-properties"
profile="$root/tests/e2e/profiles/teams.json"
out="$root/docs/images"
[ -x "$host" ] || { echo "no $host: build first" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The sheet at the size it gives itself, not one a user of this machine chose.
export XDG_STATE_HOME="$work/xdg"

# shot NAME SCRIPT: runs SCRIPT (its last step takes the picture NAME.png) on a fresh machine.
shot() {
    local name="$1" script="$2"
    printf '%s\n' "$script" > "$work/$name.txt"
    local run=("$host" --state "$work/state-$name" --profile "$profile" --script "$work/$name.txt")
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
    else
        "${run[@]}"
    fi
    echo "$out/$name.png"
}

adapter='Trevik Converged Adapter Partition 1'
shot sheet "select Teams/Office
screenshot $out/sheet.png"
shot create-team "menu Teams \"Create Team\"
set 1017 Uplink
check 1002 \"$adapter\" on
screenshot $out/create-team.png
click 2"
shot modify-team "menu Teams/Office \"Modify Team\"
screenshot $out/modify-team.png
click 1065"
shot advanced-properties "menu Teams \"Create Team\"
click 1015
screenshot $out/advanced-properties.png
click 2
click 2"
shot edit-property "menu Teams \"Create Team\"
click 1015
edit \"Jumbo Packet\"
screenshot $out/edit-property.png
click 1037
click 2
click 2"
shot add-vlan "menu Teams/Storage \"Add Vlan\"
set 1024 Sales
set 1018 30
screenshot $out/add-vlan.png
click 2"
shot custom-settings "menu Teams \"Custom Settings\"
screenshot $out/custom-settings.png
click 2"
