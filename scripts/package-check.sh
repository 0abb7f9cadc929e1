#!/usr/bin/env bash
# The package's round trip on this machine: builds it (scripts/package.sh), installs it with dpkg,
# runs what an administrator would first run, checks the man page and the shell completion, and
# removes it again. Needs root (or sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$("$root/scripts/package.sh" | tail -1)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
work=$(mktemp -d "${TMPDIR:-/tmp}/zv-package-XXXXXX")
installed=false
cleanup() {
    if $installed; then dpkg_wait -r mivora-team >/dev/null || true; fi
    rm -rf "$work"
}
# Another run of dpkg on the machine holds its lock for a moment: wait for it, up to two minutes.
dpkg_wait() {
    local tries=0
    until $sudo dpkg "$@" 2>"$work/dpkg.err"; do
        if grep -q "lock" "$work/dpkg.err" && [ $((tries += 1)) -lt 60 ]; then sleep 2; continue; fi
        cat "$work/dpkg.err" >&2
        return 1
    done
}
trap cleanup EXIT

echo "Installing $deb"
dpkg_wait -i "$deb" >/dev/null
installed=true
export ZV_STATE_DIR="$work/state"
/usr/bin/zvteam --version
/usr/bin/zvteam list >/dev/null
/usr/bin/zvsim --version >/dev/null
/usr/bin/mivora-properties --version >/dev/null
/usr/bin/mivora-properties --list >/dev/null
man -w zvteam
man -w zvsim >/dev/null
man -w mivora-properties >/dev/null
# An administrator's interactive shell with bash-completion on, as Debian's default .bashrc has it.
mkdir -p "$work/home"
cp /etc/skel/.bashrc "$work/home/.bashrc"
HOME="$work/home" bash -i -c 'complete -p zvteam' 2>/dev/null
test -s /usr/lib/systemd/system/mivora-team-reconcile.service
ls /usr/share/mivora-team/ansible/mivora-team-*.tar.gz >/dev/null
dpkg_wait -r mivora-team >/dev/null
installed=false
if command -v zvteam >/dev/null && [ "$(command -v zvteam)" = /usr/bin/zvteam ]; then
    echo "zvteam is still installed after dpkg -r" >&2
    exit 1
fi
echo "The package installs, runs and removes cleanly."
