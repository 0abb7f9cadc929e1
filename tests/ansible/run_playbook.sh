#!/usr/bin/env bash
# Runs the zv_teaming module's playbook against this host, on a state directory of its own.
# Usage: run_playbook.sh ZVTEAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
collection=$(cd "$here/../../integrations/ansible" && pwd)
zvteam=$(realpath "$1")
if ! command -v ansible-playbook >/dev/null; then
    echo "ansible-playbook is not installed (scripts/install-deps.sh installs ansible-core)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Ansible finds the collection as mivora.team under a collections folder.
mkdir -p "$work/collections/ansible_collections/mivora"
ln -s "$collection" "$work/collections/ansible_collections/mivora/team"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export ANSIBLE_HOME="$work/home"
# No ansible.cfg of the folder the test runs in.
cd "$work"
export TMPDIR="$work" LC_ALL=C.UTF-8
exec ansible-playbook -i localhost, "$here/zv_teaming_playbook.yml" \
    -e "zvteam=$zvteam" -e "state_dir=$work/state" -e "work=$work"
