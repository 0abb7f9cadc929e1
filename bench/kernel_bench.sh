#!/usr/bin/env bash
# In the guest (scripts/kernel-guest.sh): two veth adapters with their peers in a switch
# namespace, a fresh state directory whose settings make veth the maker's, then kernel_bench.
# Usage: kernel_bench.sh KERNEL_BENCH [ARGS...]
set -euo pipefail
bench=$1
shift
ip netns add sw
for i in 0 1; do
    ip link add "a$i" type veth peer name "p$i" netns sw
    ip link set "a$i" up
    ip -n sw link set "p$i" up
done
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
echo '{"makerVendors": [], "makerDrivers": ["veth"]}' >"$state/kernel.json"
"$bench" "$state" "$@"
