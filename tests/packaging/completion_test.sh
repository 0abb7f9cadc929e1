#!/usr/bin/env bash
# zvteam's bash completion as a person meets it: an interactive bash in a tmux pane, lines typed
# key by key with Tab, and the line read back from the screen. Names with spaces complete in the
# escaped and in the quoted form, and the names are those of the machine and state directory
# the line gives.
#   completion_test.sh BIN_DIR [COMPLETION_DIR]
# BIN_DIR holds zvteam; COMPLETION_DIR the completion files to load (none: bash-completion finds
# the installed ones on its own, as on an installed system).
set -euo pipefail
bin=$(cd "$1" && pwd)
completions=${2:+$(cd "$2" && pwd)}
for tool in tmux python3; do
    command -v "$tool" >/dev/null || { echo "completion_test: $tool is not installed" >&2; exit 1; }
done
[ -r /usr/share/bash-completion/bash_completion ] || { echo "completion_test: bash-completion is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-completion-XXXXXX")
socket="$work/tmux.socket"
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A state directory whose path has a space, with a team in it; the user's own default state
# directory (under the test's HOME) has no team.
state="$work/my state"
mkdir -p "$work/home"
"$bin/zvteam" --machine sim --state "$state" create --name Office --type failsafe \
    --member "Trevik Gigabit Server Adapter #1" >/dev/null

cat >"$work/bashrc" <<RC
PS1='$ '
PATH=$(printf '%q' "$bin"):\$PATH
unset ZV_MACHINE ZV_STATE_DIR XDG_STATE_HOME
. /usr/share/bash-completion/bash_completion
RC
if [ -n "$completions" ]; then
    printf '. %q\n' "$completions/zvteam" >>"$work/bashrc"
fi

tmux -S "$socket" new-session -d -s zv -x 220 -y 40 -c "$work/home" \
    "env -i HOME=$(printf '%q' "$work/home") TERM=xterm PATH=/usr/bin:/bin LANG=C.UTF-8 bash --noprofile --rcfile $(printf '%q' "$work/bashrc") -i"

failures=0
# The line the cursor is on, without the prompt.
current_line() {
    # -N keeps the spaces a line ends in: a completed word is followed by one.
    tmux -S "$socket" capture-pane -p -N -t zv | { grep '^\$ ' || true; } | tail -1 | sed 's/^\$ //'
}
# Waits until the line is `want` (or ten seconds have passed, for a loaded machine); says so when
# it is not.
expect_line() {
    local what=$1 want=$2 got="" tries
    for ((tries = 0; tries < 200; tries++)); do
        got=$(current_line)
        [ "$got" = "$want" ] && { echo "ok: $what"; return 0; }
        sleep 0.05
    done
    echo "FAILED: $what" >&2
    echo "  wanted: [$want]" >&2
    echo "  got:    [$got]" >&2
    [ -n "${ZV_COMPLETION_SCREEN:-}" ] && tmux -S "$socket" capture-pane -p -N -t zv >&2
    failures=$((failures + 1))
}
type_text() { tmux -S "$socket" send-keys -t zv -l "$1"; }
press() { tmux -S "$socket" send-keys -t zv "$@"; }
# Types `text`, then Tab, then waits for the shell to settle on the line.
type_tab() {
    type_text "$1"
    sleep 0.1
    press Tab
}
# A key typed after Tab is read once the completion is over: the line then ends in it.
settle() {
    local line=$1
    type_text "%"
    expect_line "$2" "$line%"
}
abandon() {
    press C-c
    for ((tries = 0; tries < 200; tries++)); do
        [ -z "$(current_line)" ] && return 0
        sleep 0.05
    done
}

for ((tries = 0; tries < 300; tries++)); do
    tmux -S "$socket" capture-pane -p -N -t zv | grep -qx '\$ ' && break
    sleep 0.05
done
qstate=$(printf '%q' "$state")

# Escaped: one Tab completes the only adapter that starts so.
line="zvteam --machine sim --state $qstate add-member Office "
type_tab "${line}Trevik\\ 1"
expect_line "an escaped name completes escaped" "${line}Trevik\\ 10G\\ Server\\ Adapter "
abandon

# Quoted: the common part first, then the rest once it is told apart; the quote is closed.
line="zvteam --machine sim --state=$qstate add-member Office "
type_tab "${line}\"Trevik Gigabit S"
expect_line "a quoted name completes to the common part" "${line}\"Trevik Gigabit Server Adapter #"
type_tab "3"
expect_line "a quoted name completes and closes its quote" "${line}\"Trevik Gigabit Server Adapter #3\" "
# And the line the shell made is the one zvteam needs.
press Enter
for ((tries = 0; tries < 200; tries++)); do
    members=$("$bin/zvteam" --machine sim --state "$state" --json list | python3 -c '
import json, sys
teams = json.load(sys.stdin)["teams"]
print(",".join(m["name"] for t in teams if t["name"] == "Office" for m in t["members"]))')
    [[ $members == *"#3"* ]] && break
    sleep 0.05
done
if [ "$members" = "Trevik Gigabit Server Adapter #1,Trevik Gigabit Server Adapter #3" ]; then
    echo "ok: the completed line added the adapter"
else
    echo "FAILED: the completed line did not add the adapter: Office has [$members]" >&2
    failures=$((failures + 1))
fi
sleep 0.2

# A team name of the state directory on the line, not of the user's own.
type_tab "zvteam --machine sim --state $qstate delete Off"
expect_line "a team of the --state given" "zvteam --machine sim --state $qstate delete Office "
abandon
type_tab "zvteam --machine sim delete Off"
settle "zvteam --machine sim delete Off" "no team of another state directory"
abandon

# The kernel machine has none of the simulated adapters; the simulated machine named on the line
# wins over an installed default of the kernel machine.
kstate=$(printf '%q' "$work/kernel state")
type_tab "zvteam --machine kernel --state $kstate add-member Office Trevik\\ 1"
settle "zvteam --machine kernel --state $kstate add-member Office Trevik\\ 1" "the machine on the line"
abandon
type_tab "zvteam --machine=sim --state $qstate add-member Office Trevik\\ 1"
expect_line "the simulated machine named on the line" \
    "zvteam --machine=sim --state $qstate add-member Office Trevik\\ 10G\\ Server\\ Adapter "
abandon

if [ "$failures" -ne 0 ]; then
    echo "completion_test: $failures failed" >&2
    exit 1
fi
echo "completion_test: every line completed as typed"
