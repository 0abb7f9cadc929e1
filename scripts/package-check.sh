#!/usr/bin/env bash
# The packages' round trip on this machine, as an administrator meets them: builds them
# (scripts/package.sh), runs lintian on both (an error fails), checks that mivora-team needs no
# window toolkit and that every program and library is hardened, installs both with apt-get, runs
# what an administrator first runs, types at the completion, checks the boot unit is enabled,
# removes and purges them, and checks that nothing of them is left. Needs root (or sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t debs < <("$root/scripts/package.sh" | grep '\.deb$')
cli_deb=$(printf '%s\n' "${debs[@]}" | grep '/mivora-team_')
gui_deb=$(printf '%s\n' "${debs[@]}" | grep '/mivora-team-gui_')
cockpit_deb=$(printf '%s\n' "${debs[@]}" | grep '/mivora-team-cockpit_')
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
state_dir=/var/lib/mivora-team
unit=mivora-team-reconcile.service
wants=/etc/systemd/system/multi-user.target.wants/$unit

fail() {
    echo "package-check: $*" >&2
    exit 1
}

# The purge at the end removes the kernel machine's state: refuse to run where it holds a server's
# teams that these packages did not put there.
if dpkg-query -W -f='${Status}' mivora-team 2>/dev/null | grep "ok installed" >/dev/null; then
    fail "mivora-team is installed already; this check installs and purges it (dpkg -P mivora-team-gui mivora-team first)"
fi
[ -e "$state_dir" ] && fail "$state_dir exists; this check's purge would remove it"

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-package-XXXXXX")
installed=false
cleanup() {
    if $installed; then $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=120 mivora-team-cockpit mivora-team-gui mivora-team >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "lintian --pedantic on ${debs[*]##*/}"
lintian --pedantic --info --fail-on error --suppress-tags package-supports-alternative-init-but-no-init.d-script \
    "${debs[@]}" | tee "$work/lintian.txt" || fail "lintian reports an error"
if grep -q 'hardening-no-' "$work/lintian.txt"; then fail "an ELF file is not hardened"; fi

# Everything mivora-team needs, all the way down, on a machine that has none of it yet.
mapfile -t needs < <(dpkg-deb -f "$cli_deb" Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | grep -v '^$')
if apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "${needs[@]}" | grep -E '^(lib)?(gtk|wx|x11|gdk|cairo|pango)' | sort -u | grep .; then
    fail "mivora-team depends on a window toolkit (above)"
fi
echo "mivora-team needs no window toolkit"

# Every ELF file: BIND_NOW and the fortified functions, as lintian's hardening checks read them.
mkdir -p "$work/unpacked"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/unpacked"; done
while IFS= read -r -d '' elf; do
    file -b "$elf" | grep '^ELF' >/dev/null || continue
    readelf -d "$elf" | grep 'BIND_NOW' >/dev/null || fail "${elf#"$work/unpacked"} is not linked with -z now"
    readelf -lW "$elf" | grep 'GNU_RELRO' >/dev/null || fail "${elf#"$work/unpacked"} has no RELRO"
done < <(find "$work/unpacked" -type f \( -perm -u+x -o -name '*.so*' \) -print0)
echo "every ELF file is hardened"

# What the packages put on the machine, to look for after the purge.
for deb in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||'; done |
    grep -v '^$' | sort -u >"$work/files.txt"

echo "Installing ${debs[*]##*/}"
$sudo apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$cli_deb" "$gui_deb" "$cockpit_deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get install failed"; }
installed=true

/usr/bin/zvteam --version
# The Cockpit page where cockpit-bridge looks for packages, set to the kernel machine by a conffile.
[ -f /usr/share/cockpit/mivora-team/manifest.json ] && [ -f /usr/share/cockpit/mivora-team/index.js ] ||
    fail "the Cockpit page is not in /usr/share/cockpit/mivora-team"
dpkg-query -W -f='${Conffiles}\n' mivora-team-cockpit | grep '/etc/mivora-team/cockpit.json' >/dev/null ||
    fail "/etc/mivora-team/cockpit.json is not a conffile"
ldd /usr/bin/zvteam | grep -Ei 'gtk|wx_|libX11' && fail "zvteam loads a window toolkit"
# The installed default is the kernel machine, in the conffile; --machine still wins.
dpkg-query -W -f='${Conffiles}\n' mivora-team | grep '/etc/mivora-team/mivora-team.conf' >/dev/null ||
    fail "/etc/mivora-team/mivora-team.conf is not a conffile"
# As root, as an administrator runs it: the kernel machine's state is made in /var/lib/mivora-team.
$sudo /usr/bin/zvteam --json list >"$work/list.json" || fail "zvteam list failed on the kernel machine"
python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["machine"] != "kernel")' "$work/list.json" ||
    fail "the installed zvteam does not default to the kernel machine"
# Into a file first: grep -q leaving the pipe early would fail the writer under pipefail.
/usr/bin/zvteam --machine sim --state "$work/state" --json list >"$work/sim.json"
grep -q '"machine": "sim"' "$work/sim.json" || fail "--machine sim does not win over the installed default"
ZV_MACHINE=sim /usr/bin/zvteam --state "$work/state" --json list >"$work/sim.json"
grep -q '"machine": "sim"' "$work/sim.json" || fail "\$ZV_MACHINE does not win over the installed default"
/usr/bin/zvsim --machine sim --state "$work/state" show >/dev/null
/usr/bin/mivora-properties --version >/dev/null
/usr/bin/mivora-properties --machine sim --state "$work/state" --list >/dev/null
for page in zvteam zvsim mivora-properties mivora-team.json; do man -w "$page" >/dev/null; done
man zvteam 2>/dev/null | grep '^ENVIRONMENT' >/dev/null || fail "man zvteam has no ENVIRONMENT"
test -s /usr/share/doc/mivora-team/zvteam.md.gz -o -s /usr/share/doc/mivora-team/zvteam.md
test -s /usr/share/doc/mivora-team/examples/kernel.json
# The Ansible module's documentation as a control node shows it, from the installed collection.
if command -v ansible-galaxy >/dev/null; then
    ansible-galaxy collection install -p "$work/collections" /usr/share/mivora-team/ansible/mivora-team-*.tar.gz >/dev/null 2>&1
    ANSIBLE_COLLECTIONS_PATH="$work/collections" ansible-doc mivora.team.zv_teaming | grep 'preferredPrimary' >/dev/null ||
        fail "ansible-doc mivora.team.zv_teaming does not describe the document"
fi
# The completion bash-completion loads on its own, as in an administrator's shell.
"$root/tests/packaging/completion_test.sh" /usr/bin

# The boot unit: enabled by the install (not run by it).
[ -L "$wants" ] || fail "$unit is not enabled ($wants is missing)"
if [ -d /run/systemd/system ]; then systemctl is-enabled --quiet "$unit" || fail "systemctl: $unit is not enabled"; fi
echo "$unit is enabled"
# Hardened as a netlink tool's: an exposure of at most 3.0 of 10.
systemd-analyze security --offline=true --threshold=30 "/lib/systemd/system/$unit" >"$work/security.txt" 2>&1 ||
    { tail -3 "$work/security.txt" >&2; fail "$unit is exposed more than 3.0"; }
grep 'Overall exposure level' "$work/security.txt"

# Removed: the programs go, the state and the setting stay; purged: nothing is left.
$sudo apt-get remove -y -qq -o DPkg::Lock::Timeout=120 mivora-team-cockpit mivora-team-gui mivora-team >/dev/null
[ -e /usr/bin/zvteam ] && fail "zvteam is still installed after the removal"
[ -d "$state_dir" ] || fail "the removal took $state_dir"
[ -e /etc/mivora-team/mivora-team.conf ] || fail "the removal took the conffile"
$sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=120 mivora-team-cockpit mivora-team-gui mivora-team >/dev/null
installed=false
left=()
while IFS= read -r path; do
    # Folders the system has anyway stay (/lib among them, a link on a merged /usr); anything of
    # the packages' own must be gone.
    if [ -d "$path" ]; then
        case "$path" in */mivora-team | */mivora-team/* | */mivora-team-gui) left+=("$path") ;; esac
        continue
    fi
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$work/files.txt"
for path in "$state_dir" /etc/mivora-team "$wants" /var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also; do
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done
if dpkg-query -W mivora-team mivora-team-gui >/dev/null 2>&1 &&
    dpkg-query -W -f='${Status}\n' mivora-team mivora-team-gui | grep -vq 'not-installed'; then
    left+=("dpkg's record of the packages")
fi
[ ${#left[@]} -eq 0 ] || fail "left after the purge: ${left[*]}"
echo "The packages pass lintian, install, run, complete and purge without a trace."
