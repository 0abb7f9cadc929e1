#!/usr/bin/env bash
# Runs one command as root inside a QEMU guest booted on the installed Debian kernel, with bonding,
# 8021q and veth loaded, three virtio-net PCI NICs, and this machine's own root (read-only, with a
# throw-away writable layer over it) as the guest's root. Each --share DIR is the host's folder,
# writable, at the same path. Exits with the command's exit status.
#
#   scripts/kernel-guest.sh [--share DIR]... [--timeout SECONDS] [--env NAME]... -- COMMAND [ARGS...]
#
# ZV_GUEST_CPUS and ZV_GUEST_MEMORY (MiB) size the guest (default 4 and 2048).
set -euo pipefail

usage() {
    echo "usage: $0 [--share DIR]... [--timeout SECONDS] [--env NAME]... -- COMMAND [ARGS...]" >&2
    exit 2
}

shares=()
envs=()
timeout=900
while [ $# -gt 0 ]; do
    case "$1" in
    --share)
        [ $# -ge 2 ] || usage
        [ -d "$2" ] || { echo "$0: --share $2: not a folder" >&2; exit 2; }
        shares+=("$(cd "$2" && pwd -P)")
        shift 2
        ;;
    --timeout)
        [ $# -ge 2 ] || usage
        [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "$0: --timeout wants a whole number of seconds" >&2; exit 2; }
        timeout=$2
        shift 2
        ;;
    --env)
        [ $# -ge 2 ] || usage
        [[ "$2" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || { echo "$0: --env $2: not a variable name" >&2; exit 2; }
        envs+=("$2")
        shift 2
        ;;
    --) shift; break ;;
    *) usage ;;
    esac
done
[ $# -ge 1 ] || usage

kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$kernel" ] || { echo "$0: no /boot/vmlinuz-* (install linux-image-amd64)" >&2; exit 2; }
version=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$version" ] || { echo "$0: no /lib/modules/$version" >&2; exit 2; }
busybox=/bin/busybox
[ -x "$busybox" ] || { echo "$0: no static busybox (install busybox-static)" >&2; exit 2; }
command -v qemu-system-x86_64 >/dev/null || { echo "$0: no qemu-system-x86_64 (install qemu-system-x86)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kernel-guest.XXXXXXXX")
qemu_pid=
cleanup() {
    if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
        kill "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The modules, each after the ones it depends on.
order=()
declare -A seen=()
add_module() {
    local m=${1//-/_} d deps
    [ -n "${seen[$m]:-}" ] && return 0
    seen[$m]=1
    deps=$(modinfo -k "$version" -F depends "$m")
    for d in ${deps//,/ }; do add_module "$d"; done
    order+=("$m")
}
for m in virtio_pci virtio_rng 9pnet_virtio 9p overlay bonding 8021q veth bridge virtio_net; do add_module "$m"; done

initramfs=$work/initramfs
mkdir -p "$initramfs"/{bin,dev,proc,sys,host,ctl,modules}
cp "$busybox" "$initramfs/bin/busybox"
for m in "${order[@]}"; do
    f=$(modinfo -k "$version" -n "$m")
    case "$f" in
    *.ko) cp "$f" "$initramfs/modules/$m.ko" ;;
    *.ko.xz) xz -dc "$f" >"$initramfs/modules/$m.ko" ;;
    *.ko.zst) zstd -qdc "$f" >"$initramfs/modules/$m.ko" ;;
    *.ko.gz) gzip -dc "$f" >"$initramfs/modules/$m.ko" ;;
    *) ;; # built in
    esac
done

share_mounts=""
i=0
for s in "${shares[@]}"; do
    share_mounts+="mkdir -p '/host$s' && mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none share$i '/host$s' || fail 'share $s'"$'\n'
    i=$((i + 1))
done

module_loads=""
for m in "${order[@]}"; do
    [ -f "$initramfs/modules/$m.ko" ] || continue
    args=""
    [ "$m" = bonding ] && args="max_bonds=0"
    module_loads+="insmod /modules/$m.ko $args || fail 'insmod $m'"$'\n'
done

cat >"$initramfs/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
fail() { echo "kernel-guest: \$1 failed" >/dev/console; echo 125 >/ctl/status 2>/dev/null; poweroff -f; }
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
stty -F /dev/console -onlcr 2>/dev/null
$module_loads
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none ctl /ctl || fail 'the control share'
mkdir -p /lower /upper
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=loose,ro host /lower || fail 'the root share'
mount -t tmpfs -o mode=0755 tmpfs /upper
mkdir -p /upper/data /upper/work
mount -t overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work overlay /host || fail 'the root overlay'
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts devpts /host/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /host/dev/shm
mount -t tmpfs -o mode=1777 tmpfs /host/tmp
mount -t tmpfs -o mode=0755 tmpfs /host/run
mkdir -p /host/var/lib/mivora-team
mount -t tmpfs -o mode=0755 tmpfs /host/var/lib/mivora-team
mkdir -p /host/run/kernel-guest /host/run/netns
mount --bind /ctl /host/run/kernel-guest
$share_mounts
ip link set lo up
chroot /host /bin/bash /run/kernel-guest/command </dev/console >/dev/console 2>&1
echo \$? >/ctl/status
sync
poweroff -f
EOF
chmod +x "$initramfs/init"

# The command, in the caller's folder, with a clean environment and the variables asked for.
ctl=$work/ctl
mkdir -p "$ctl"
{
    echo 'export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb'
    echo 'export ZV_KERNEL_GUEST=1'
    for n in "${envs[@]}"; do
        [ -n "${!n+x}" ] && printf 'export %s=%q\n' "$n" "${!n}"
    done
    printf 'cd -- %q 2>/dev/null || { echo "kernel-guest: the working folder %q is not in the guest (/tmp, /run are fresh there; --share it)" >&2; exit 125; }\n' "$(pwd -P)" "$(pwd -P)"
    printf 'exec'
    printf ' %q' "$@"
    echo
} >"$ctl/command"

(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

qemu=(qemu-system-x86_64 -accel tcg,thread=multi -cpu max
    -smp "${ZV_GUEST_CPUS:-4}" -m "${ZV_GUEST_MEMORY:-2048}"
    -nographic -no-reboot -monitor none -serial stdio -net none -bios qboot.rom
    -kernel "$kernel" -initrd "$work/initrd.gz"
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init mitigations=off"
    -device virtio-rng-pci
    -virtfs "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap"
    -virtfs "local,path=$ctl,mount_tag=ctl,security_model=none,multidevs=remap")
i=0
for s in "${shares[@]}"; do
    qemu+=(-virtfs "local,path=$s,mount_tag=share$i,security_model=none,multidevs=remap")
    i=$((i + 1))
done
# Three PCI NICs on a hub of their own: no host network, no privileges. The last one's largest
# MTU is 1500, so that a test can make the kernel refuse a change.
for n in 0 1 2; do
    mtu=""
    [ "$n" = 2 ] && mtu=",host_mtu=1500"
    qemu+=(-netdev "hubport,id=nic$n,hubid=0" -device "virtio-net-pci,netdev=nic$n,mac=52:54:00:12:34:5$n,disable-legacy=on,romfile=$mtu")
done

# The hubs' warning that they reach no host network is the point, not news.
"${qemu[@]}" </dev/null 2> >(grep -v --line-buffered 'is not connected to host network' >&2) &
qemu_pid=$!
start=$SECONDS
while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ $((SECONDS - start)) -ge "$timeout" ]; then
        echo "$0: the guest ran past ${timeout}s; stopping it" >&2
        kill "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
        qemu_pid=
        exit 124
    fi
    sleep 0.5
done
wait "$qemu_pid" || { echo "$0: qemu failed" >&2; qemu_pid=; exit 125; }
qemu_pid=
if [ ! -s "$ctl/status" ]; then
    echo "$0: the guest ended without the command's exit status" >&2
    exit 125
fi
exit "$(cat "$ctl/status")"
