#!/usr/bin/env bash
# Runs the kernel playbook against this host (in the guest), with the variables of a JSON file.
# Usage: run_playbook.sh VARS.json
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
collection=$(cd "$here/../../integrations/ansible" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/collections/ansible_collections/mivora"
ln -s "$collection" "$work/collections/ansible_collections/mivora/team"
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export ANSIBLE_HOME="$work/home" TMPDIR="$work" LC_ALL=C.UTF-8
cd "$work"
exec ansible-playbook -i localhost, "$here/kernel_playbook.yml" -e "@$1"
